// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Probe.h"

#include "SonosUPnPClient.h"

#include <QCoroTask>

#include <cstdio>

namespace Probe {

namespace {

// Reads the household once and prints it as text. run() owns the network client and blocks on the
// probe() coroutine, which awaits the groups and then writes either the report to standard output
// or one failure line to standard error. The number it returns becomes the exit status. report()
// only formats the groups it is given and touches neither network nor streams.
QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString onOff(bool value)
{
    return value ? QStringLiteral("on") : QStringLiteral("off");
}

// Text from the network goes to a terminal: without control characters (C0, DEL, C1) and
// without the bidirectional overrides and isolates that could make a line read otherwise.
QString printable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Such characters are dropped, not replaced: a name "Kit\nchen" prints as "Kitchen" and
        // cannot start a line of its own. Surrogates lie outside these ranges, so emoji survive.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            continue;
        out += c;
    }
    return out;
}

void write(std::FILE *stream, const QString &text)
{
    // The output is UTF-8 whatever the locale, which the dash and bullets of the report rely on.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// The coroutine keeps the bare pointer across its suspension, so the client must live until it
// finishes; run() holds it on the stack while waiting.
QCoro::Task<int> probe(SonosUPnPClient *client)
{
    const Result<QList<SonosGroup>> groups = co_await client->fetchGroups();
    if (!groups) {
        write(stderr, QStringLiteral("Probe failed: ") + groups.error().description + u'\n');
        co_return 1;
    }
    write(stdout, report(groups.value()));
    co_return 0;
}

} // namespace

QString report(const QList<SonosGroup> &groups)
{
    QString out = QStringLiteral("Discovered ") + QString::number(groups.size()) + QStringLiteral(" group(s):\n");
    for (const SonosGroup &group : groups) {
        const QString state = TransportStates::rawValue(group.transportState);
        // The state appears twice when a group has no summary line, as it then stands in for the
        // text after the dash.
        out += QStringLiteral("  Group [") + printable(group.displayName()) + QStringLiteral("] (") + state
            + QStringLiteral(") \u2014 ") + printable(group.nowPlaying.summaryLine().value_or(state));
        if (group.homeTheaterAudio)
            out += QStringLiteral(" [speech=") + onOff(group.homeTheaterAudio->speechEnhancement)
                + QStringLiteral(", night=") + onOff(group.homeTheaterAudio->nightSound) + u']';
        out += u'\n';
        for (const SonosSpeaker &member : group.members)
            out += QStringLiteral("    \u2022 ") + printable(member.name) + QStringLiteral(" (") + member.ip
                + QStringLiteral(") vol=") + QString::number(member.volume) + QStringLiteral("% muted=")
                + flag(member.isMuted) + QStringLiteral(" ht=") + flag(member.isHomeTheater) + QStringLiteral(" sub=")
                + flag(member.hasBondedSub) + u'\n';
    }
    return out;
}

int run(const QStringList &seedIPs)
{
    SonosUPnPClient client(seedIPs);
    // Qt's networking needs an event loop; the probe runs one until the read is done.
    return QCoro::waitFor(probe(&client));
}

} // namespace Probe
