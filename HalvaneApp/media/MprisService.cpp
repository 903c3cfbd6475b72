// SPDX-License-Identifier: GPL-3.0-or-later
#include "MprisService.h"

#include "CoverArtCache.h"
#include "media/MediaLog.h"
#include "MprisPlayerAdaptor.h"
#include "MprisRootAdaptor.h"
#include "store/SonosStore.h"

#include <QDBusMessage>

#include <cmath>

// Publishes the store's active group over D-Bus and turns media commands into store calls. start
// registers the object and the name, then connects the store and cover-art signals to update,
// which computes a new MprisState, keeps it for the adaptors and broadcasts the differences.
// Commands go the other way: perform and setVolume look up the active group at call time and do
// nothing without one. The adaptors must exist before start, because registration exports this
// object's child adaptors.
MprisService::MprisService(
    SonosStore &store, CoverArtCache *art, std::function<void()> raise, std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_art(art)
    , m_raise(std::move(raise))
    , m_quit(std::move(quit))
    , m_bus(QString())
{
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    m_state = MprisState::of(nullptr, {});
}

MprisService::~MprisService()
{
    if (!m_exported) return;
    m_bus.unregisterService(QString::fromLatin1(serviceName));
    m_bus.unregisterObject(QString::fromLatin1(objectPath));
}

bool MprisService::start(QDBusConnection bus)
{
    if (m_exported) return false;
    if (!bus.isConnected()) {
        qCDebug(lcMedia) << "no session bus: the media controls are not offered";
        return false;
    }
    // The object goes first, so a client that reacts to the name appearing finds it ready. If the
    // name is then refused, the object is withdrawn again.
    if (!bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcMedia) << "cannot offer the media controls:" << objectPath << "is taken on the session bus";
        return false;
    }
    if (!bus.registerService(QString::fromLatin1(serviceName))) {
        bus.unregisterObject(QString::fromLatin1(objectPath));
        qCWarning(lcMedia) << "cannot offer the media controls:" << serviceName << "is taken on the session bus";
        return false;
    }
    qCDebug(lcMedia) << "media controls offered as" << serviceName;
    // Kept only after both registrations succeeded, so the destructor undoes exactly what was
    // done.
    m_bus = bus;
    m_exported = true;
    connect(&m_store, &SonosStore::groupsChanged, this, &MprisService::update);
    connect(&m_store, &SonosStore::actedOnGroupChanged, this, &MprisService::update);
    if (m_art) connect(m_art, &CoverArtCache::artChanged, this, &MprisService::update);
    update();
    return true;
}

void MprisService::update()
{
    const QString groupID = m_store.activeGroupID();
    const SonosGroup *group = nullptr;
    for (const SonosGroup &g : m_store.groups())
        if (g.coordinatorID == groupID) group = &g;
    QString artUrl;
    // The URL is empty while the cover is still being fetched; artChanged then runs update again
    // and the art goes out as a metadata change.
    if (group && m_art && group->coordinator())
        artUrl = m_art->fileUrl(group->coordinator()->ip, group->nowPlaying.albumArtURI);
    const MprisState next = MprisState::of(group, artUrl);
    const QVariantMap changed = next.changedFrom(m_state);
    m_state = next;
    if (changed.isEmpty() || !m_exported) return;
    // Built by hand because Qt does not send PropertiesChanged for adaptor properties by itself.
    // The empty list at the end is for names invalidated without a value; here each change carries
    // its value.
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(objectPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    m_bus.send(signal);
}

void MprisService::perform(Action action)
{
    const QString groupID = m_store.activeGroupID();
    if (groupID.isEmpty()) return;
    switch (action) {
    case Action::play:
        m_store.play(groupID);
        break;
    case Action::pause:
        m_store.pause(groupID);
        break;
    case Action::playPause:
        m_store.togglePlayPause(groupID);
        break;
    case Action::stop:
        m_store.stop(groupID);
        break;
    case Action::next:
        m_store.nextTrack(groupID);
        break;
    case Action::previous:
        m_store.previousTrack(groupID);
        break;
    }
}

void MprisService::setVolume(double volume)
{
    const QString groupID = m_store.activeGroupID();
    // NaN would pass through clamp, and rounding it gives no defined number.
    if (groupID.isEmpty() || !std::isfinite(volume)) return;
    // The store takes whole percent: 0.426 becomes 43, and 1.7 is clamped to 1.0 and becomes 100.
    m_store.setGroupVolume(groupID, static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100)), false);
}

void MprisService::raise()
{
    if (m_raise) m_raise();
}

void MprisService::quit()
{
    if (m_quit) m_quit();
}
