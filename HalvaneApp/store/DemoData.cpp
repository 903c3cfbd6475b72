// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/DemoData.h"

namespace DemoData {

// Supplies a fixed set of three groups: three speakers playing a track, one speaker playing TV
// audio, and one speaker with a paused track. Together they cover grouped and single speakers,
// playing and paused states, and now-playing data with and without an artist or album. In each
// group the ID repeats that of its first speaker, a match to keep when editing.
const QList<SonosGroup> &sampleGroups()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls share the same list.
    static const QList<SonosGroup> groups {
        SonosGroup(QStringLiteral("RINCON_00000000000101400"),
            {
                SonosSpeaker(QStringLiteral("RINCON_00000000000101400"), QStringLiteral("Living Room"),
                    QStringLiteral("192.0.2.10"), 35),
                SonosSpeaker(QStringLiteral("RINCON_00000000000201400"), QStringLiteral("Kitchen"),
                    QStringLiteral("192.0.2.11"), 42),
                SonosSpeaker(QStringLiteral("RINCON_00000000000301400"), QStringLiteral("Dining Room"),
                    QStringLiteral("192.0.2.12"), 28),
            },
            TransportState::playing,
            NowPlaying(QStringLiteral("Tidewater Signals"), QStringLiteral("Petra Lindqvell"),
                QStringLiteral("Lantern Season"), QString(), false)),
        SonosGroup(QStringLiteral("RINCON_00000000000401400"),
            {
                SonosSpeaker(QStringLiteral("RINCON_00000000000401400"), QStringLiteral("Bedroom"),
                    QStringLiteral("192.0.2.13"), 18, false, true, false),
            },
            TransportState::playing, NowPlaying(QStringLiteral("TV Audio"), QString(), QString(), QString(), true),
            HomeTheaterAudio { false, true }),
        SonosGroup(QStringLiteral("RINCON_00000000000501400"),
            {
                SonosSpeaker(QStringLiteral("RINCON_00000000000501400"), QStringLiteral("Office"),
                    QStringLiteral("192.0.2.14"), 20, true, true, true),
            },
            TransportState::paused,
            NowPlaying(
                QStringLiteral("Glasswing Nocturne"), QStringLiteral("Aurel Fennimore"), QString(), QString(), false)),
    };
    return groups;
}

} // namespace DemoData
