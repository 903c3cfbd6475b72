#include "app/Probe.h"

#include "SonosUPnPClient.h"

#include <QCoroTask>

#include <cstdio>

namespace Probe {

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString onOff(bool value)
{
    return value ? QStringLiteral("on") : QStringLiteral("off");
}

void write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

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
        out += QStringLiteral("  Group [") + group.displayName() + QStringLiteral("] (") + state
            + QStringLiteral(") \u2014 ") + group.nowPlaying.summaryLine().value_or(state);
        if (group.homeTheaterAudio)
            out += QStringLiteral(" [speech=") + onOff(group.homeTheaterAudio->speechEnhancement)
                + QStringLiteral(", night=") + onOff(group.homeTheaterAudio->nightSound) + u']';
        out += u'\n';
        for (const SonosSpeaker &member : group.members)
            out += QStringLiteral("    \u2022 ") + member.name + QStringLiteral(" (") + member.ip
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
