/*
 * Declares a QML singleton whose static functions turn plain values into texts, symbols, sizes and
 * yes-or-no choices. There are no properties or change signals: a QML binding that calls a
 * function runs again when a property it read for an argument changes. Delegates therefore pass
 * their current values on each call, and nothing has to be set beforehand.
 */
#pragma once

#include <QObject>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

// The texts and choices of the rows for QML, from the values a delegate holds (its model
// roles). Every function forwards to the pure functions of GroupRowTexts, VolumeTexts and
// DragTexts; transport states are the speakers' raw texts ("PLAYING", …).
class ViewTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The parent has a default so that the QML engine can construct the singleton by itself.
    explicit ViewTexts(QObject *parent = nullptr);

    Q_INVOKABLE static QString nowPlayingTitle(bool isTVInput, const QString &title, const QString &transportState);
    // A negative `memberCount` is treated as 0.
    Q_INVOKABLE static QString nowPlayingSubtitle(
        bool isTVInput, const QString &title, const QString &artist, int memberCount, const QString &transportState);
    Q_INVOKABLE static QString playPauseSymbol(bool isPlaying);
    Q_INVOKABLE static QString playPauseTooltip(bool isPlaying);
    Q_INVOKABLE static QString playPauseAccessibleName(bool isPlaying, const QString &displayName);
    Q_INVOKABLE static QString nextTrackTooltip();
    // Takes a ready flag, unlike the two now-playing functions, which take the raw transport text.
    Q_INVOKABLE static bool showsNextTrack(bool isPlaying, bool isTVInput);
    Q_INVOKABLE static bool showsHomeTheaterToggles(bool isTVInput, bool hasHomeTheaterAudio);
    // {title, symbol, tooltip, accessibleName} of the Speech or Night pill.
    Q_INVOKABLE static QVariantMap speechToggle(bool isOn);
    // Returns a map with the same four keys as speechToggle(), so one QML component can draw both
    // pills.
    Q_INVOKABLE static QVariantMap nightToggle(bool isOn);

    Q_INVOKABLE static QString badgeSymbol(bool isHomeTheater);
    Q_INVOKABLE static qreal badgeGlyphSize(bool isHomeTheater);
    // Combines the state of the group with the mute of a single speaker, so members of one group
    // can differ.
    Q_INVOKABLE static bool badgeIsActive(bool groupIsPlaying, bool isMuted);
    Q_INVOKABLE static QString handleTooltip(bool groupHasSeveralMembers);
    Q_INVOKABLE static QString bondedSubText();

    // Takes a double because a QML slider's value is a real number. The functions below take whole
    // volumes, so a slider position goes through this one first; the result is 0 to 100.
    Q_INVOKABLE static int roundedVolume(double value);
    Q_INVOKABLE static QString muteSymbol(int volume, bool isMuted);
    Q_INVOKABLE static QString muteButtonLabel(const QString &speakerName, bool isMuted);
    Q_INVOKABLE static QString sliderAccessibleName(const QString &speakerName);
    Q_INVOKABLE static QString sliderAccessibleValue(int volume, bool isMuted);
    Q_INVOKABLE static QString sliderTooltip(int volume, bool isMuted);

    Q_INVOKABLE static QString chipSymbol(bool isHomeTheater);
    Q_INVOKABLE static QPointF chipCenter(QPointF dragLocation);
    Q_INVOKABLE static QString ungroupZoneText(bool isTargeted);
    Q_INVOKABLE static QString ungroupZoneSymbol();

    // These take no arguments, so a binding that calls one gets no update trigger from it.
    Q_INVOKABLE static QString headerTitle();
    Q_INVOKABLE static QString refreshTitle();
    Q_INVOKABLE static QString quitTitle();
    Q_INVOKABLE static QString quitShortcutText();
    Q_INVOKABLE static QString otherRoomsTitle();
    Q_INVOKABLE static QString loadingText();
    Q_INVOKABLE static QString emptyStateDetail();
    Q_INVOKABLE static QString installText();
};
