// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/VolumePresenter.h"

#include "panel/VolumeTexts.h"

// Holds a speaker name, a volume and a mute flag, and derives the control's texts from them on
// each read through VolumeTexts. Nothing derived is cached, so a setter only has to store its
// value and emit textsChanged. Setting an equal value emits nothing.
VolumePresenter::VolumePresenter(QObject *parent)
    : QObject(parent)
{
}

void VolumePresenter::setSpeakerName(const QString &name)
{
    if (name == m_speakerName) return;
    m_speakerName = name;
    Q_EMIT textsChanged();
}

void VolumePresenter::setVolume(int volume)
{
    if (volume == m_volume) return;
    m_volume = volume;
    // One signal notifies for all the properties, so bindings on the glyph, value and tooltip are
    // read again too. It is emitted after the store, so they see the new volume.
    Q_EMIT textsChanged();
}

void VolumePresenter::setMuted(bool muted)
{
    if (muted == m_isMuted) return;
    m_isMuted = muted;
    Q_EMIT textsChanged();
}

QString VolumePresenter::muteSymbol() const
{
    return VolumeTexts::muteSymbol(m_volume, m_isMuted);
}

QString VolumePresenter::muteButtonLabel() const
{
    return VolumeTexts::muteButtonLabel(m_speakerName, m_isMuted);
}

QString VolumePresenter::sliderAccessibleName() const
{
    return VolumeTexts::sliderAccessibleName(m_speakerName);
}

QString VolumePresenter::sliderAccessibleValue() const
{
    return VolumeTexts::sliderAccessibleValue(m_volume, m_isMuted);
}

QString VolumePresenter::sliderTooltip() const
{
    return VolumeTexts::sliderTooltip(m_volume, m_isMuted);
}

int VolumePresenter::rounded(double value)
{
    return VolumeTexts::rounded(value);
}

int VolumePresenter::keyStep(int key, int modifiers)
{
    return VolumeTexts::keyStep(key, modifiers);
}
