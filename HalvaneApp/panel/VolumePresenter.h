// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The volume control's glyph, tooltip and accessibility texts (VolumeTexts) for the volume
// it shows, which is the hand's while the knob is held, so they cannot be model roles.
class VolumePresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString speakerName READ speakerName WRITE setSpeakerName NOTIFY textsChanged)
    Q_PROPERTY(int volume READ volume WRITE setVolume NOTIFY textsChanged)
    Q_PROPERTY(bool isMuted READ isMuted WRITE setMuted NOTIFY textsChanged)

    Q_PROPERTY(QString muteSymbol READ muteSymbol NOTIFY textsChanged)
    Q_PROPERTY(QString muteButtonLabel READ muteButtonLabel NOTIFY textsChanged)
    Q_PROPERTY(QString sliderAccessibleName READ sliderAccessibleName NOTIFY textsChanged)
    Q_PROPERTY(QString sliderAccessibleValue READ sliderAccessibleValue NOTIFY textsChanged)
    Q_PROPERTY(QString sliderTooltip READ sliderTooltip NOTIFY textsChanged)

public:
    explicit VolumePresenter(QObject *parent = nullptr);

    QString speakerName() const { return m_speakerName; }
    void setSpeakerName(const QString &name);
    int volume() const { return m_volume; }
    void setVolume(int volume);
    bool isMuted() const { return m_isMuted; }
    void setMuted(bool muted);

    QString muteSymbol() const;
    QString muteButtonLabel() const;
    QString sliderAccessibleName() const;
    QString sliderAccessibleValue() const;
    QString sliderTooltip() const;

    // VolumeTexts::rounded: the whole volume a slider position stands for.
    Q_INVOKABLE static int rounded(double value);
    // VolumeTexts::keyStep, for a key event's key and modifiers.
    Q_INVOKABLE static int keyStep(int key, int modifiers);

Q_SIGNALS:
    void textsChanged();

private:
    QString m_speakerName;
    int m_volume = 0;
    bool m_isMuted = false;
};
