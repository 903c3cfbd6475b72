// SPDX-License-Identifier: GPL-3.0-or-later
#include "MprisPlayerAdaptor.h"

#include "MprisService.h"

// Forwards D-Bus player traffic to the MprisService that is also its parent. The getters read the
// service's last computed state, so reading a property never queries the store, while the playback
// slots go through perform. A command changes nothing here by itself: its effect shows once the
// service has computed its next state.
MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service)
    , m_service(service)
{
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return m_service->state().playbackStatus;
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return m_service->state().metadata;
}

double MprisPlayerAdaptor::volume() const
{
    return m_service->state().volume;
}

// Passes the value on as it came; the service ignores non-finite numbers and clamps the rest to
// 0…1.
void MprisPlayerAdaptor::setVolume(double volume)
{
    m_service->setVolume(volume);
}

bool MprisPlayerAdaptor::canGoNext() const
{
    return m_service->state().canGoNext;
}

bool MprisPlayerAdaptor::canGoPrevious() const
{
    return m_service->state().canGoPrevious;
}

bool MprisPlayerAdaptor::canPlay() const
{
    return m_service->state().canPlay;
}

bool MprisPlayerAdaptor::canPause() const
{
    return m_service->state().canPause;
}

void MprisPlayerAdaptor::Next()
{
    m_service->perform(MprisService::Action::next);
}

void MprisPlayerAdaptor::Previous()
{
    m_service->perform(MprisService::Action::previous);
}

void MprisPlayerAdaptor::Pause()
{
    m_service->perform(MprisService::Action::pause);
}

void MprisPlayerAdaptor::PlayPause()
{
    m_service->perform(MprisService::Action::playPause);
}

void MprisPlayerAdaptor::Stop()
{
    m_service->perform(MprisService::Action::stop);
}

void MprisPlayerAdaptor::Play()
{
    m_service->perform(MprisService::Action::play);
}

// CanSeek is false and nothing is opened from outside: these do nothing.
void MprisPlayerAdaptor::Seek(qlonglong) { }

// Present because the MPRIS player interface defines the method, so a caller gets an ordinary
// empty reply instead of an unknown-method error.
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &, qlonglong) { }

void MprisPlayerAdaptor::OpenUri(const QString &) { }
