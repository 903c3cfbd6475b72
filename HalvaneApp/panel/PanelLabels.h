#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The panel's fixed texts and symbols, for the views that show them.
class PanelLabels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString headerTitle READ headerTitle CONSTANT)
    Q_PROPERTY(QString refreshTitle READ refreshTitle CONSTANT)
    Q_PROPERTY(QString quitTitle READ quitTitle CONSTANT)
    Q_PROPERTY(QString quitShortcutText READ quitShortcutText CONSTANT)
    Q_PROPERTY(QString otherRoomsTitle READ otherRoomsTitle CONSTANT)
    Q_PROPERTY(QString loadingText READ loadingText CONSTANT)
    Q_PROPERTY(QString emptyStateDetail READ emptyStateDetail CONSTANT)
    Q_PROPERTY(QString installText READ installText CONSTANT)
    Q_PROPERTY(QString nextTrackTooltip READ nextTrackTooltip CONSTANT)
    Q_PROPERTY(QString bondedSubText READ bondedSubText CONSTANT)
    Q_PROPERTY(QString ungroupZoneSymbol READ ungroupZoneSymbol CONSTANT)

public:
    explicit PanelLabels(QObject *parent = nullptr);

    static QString headerTitle();
    static QString refreshTitle();
    static QString quitTitle();
    static QString quitShortcutText();
    static QString otherRoomsTitle();
    static QString loadingText();
    static QString emptyStateDetail();
    static QString installText();
    static QString nextTrackTooltip();
    static QString bondedSubText();
    static QString ungroupZoneSymbol();
};
