// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MprisState.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

class CoverArtCache;
class SonosStore;

// The program on the desktop's media controls (MPRIS2): the object /org/mpris/MediaPlayer2
// with the root and player interfaces under the name org.mpris.MediaPlayer2.halvane, showing
// the store's active group. PropertiesChanged goes out only for values that really changed.
// Without a bus (or with the name taken) nothing is exported and the program runs on.
class MprisService final : public QObject {
    Q_OBJECT

public:
    enum class Action { play, pause, playPause, stop, next, previous };

    static constexpr const char *serviceName = "org.mpris.MediaPlayer2.halvane";
    static constexpr const char *objectPath = "/org/mpris/MediaPlayer2";

    // `art` may be null (no cover art); it must outlive the service.
    MprisService(SonosStore &store, CoverArtCache *art, std::function<void()> raise, std::function<void()> quit,
        QObject *parent = nullptr);
    ~MprisService() override;

    // Registers on `bus`; false, exporting nothing, when there is no bus or the name is taken.
    bool start(QDBusConnection bus = QDBusConnection::sessionBus());
    bool isExported() const { return m_exported; }

    const MprisState &state() const { return m_state; }
    void perform(Action action);
    void setVolume(double volume); // 0…1, the active group's volume
    void raise();
    void quit();

private:
    void update();

    SonosStore &m_store;
    CoverArtCache *m_art;
    std::function<void()> m_raise;
    std::function<void()> m_quit;
    QDBusConnection m_bus;
    bool m_exported = false;
    MprisState m_state;
};
