// SPDX-License-Identifier: GPL-3.0-or-later
#include "SonosSpeaker.h"

#include "JsonDecoding.h"

#include <algorithm>
#include <limits>

// Describes one speaker and converts it to and from JSON. The constructor limits the volume to 0
// to 100, taking it as 64 bits so that a large number is clamped before it is narrowed: 300
// becomes 100 and -5 becomes 0. Decoding goes round that limit on purpose and keeps the stored
// number.
SonosSpeaker::SonosSpeaker(
    QString id, QString name, QString ip, qint64 volume, bool isMuted, bool isHomeTheater, bool hasBondedSub)
    : id(std::move(id))
    , name(std::move(name))
    , ip(std::move(ip))
    , volume(static_cast<int>(std::clamp<qint64>(volume, 0, 100)))
    , isMuted(isMuted)
    , isHomeTheater(isHomeTheater)
    , hasBondedSub(hasBondedSub)
{
}

// isResponding is not written, so a speaker read back has it true again and differs from one saved
// while not responding.
QJsonObject SonosSpeaker::toJson() const
{
    return QJsonObject {
        { QStringLiteral("id"), id },
        { QStringLiteral("name"), name },
        { QStringLiteral("ip"), ip },
        { QStringLiteral("volume"), volume },
        { QStringLiteral("isMuted"), isMuted },
        { QStringLiteral("isHomeTheater"), isHomeTheater },
        { QStringLiteral("hasBondedSub"), hasBondedSub },
    };
}

Result<SonosSpeaker> SonosSpeaker::fromJson(const QJsonObject &o)
{
    using namespace JsonDecoding;
    const QString ctx = QStringLiteral("speaker");
    auto id = requiredString(o, QStringLiteral("id"), ctx);
    if (!id) return id.error();
    auto name = requiredString(o, QStringLiteral("name"), ctx);
    if (!name) return name.error();
    auto ip = requiredString(o, QStringLiteral("ip"), ctx);
    if (!ip) return ip.error();
    auto volume = requiredInteger(o, QStringLiteral("volume"), ctx);
    if (!volume) return volume.error();
    // Compared as 64 bits before the cast below, which could otherwise change the value silently.
    if (*volume < std::numeric_limits<int>::min() || *volume > std::numeric_limits<int>::max())
        return decodingError(QStringLiteral("The volume %1 of speaker \"%2\" is out of range.").arg(*volume).arg(*id));
    auto muted = requiredBool(o, QStringLiteral("isMuted"), ctx);
    if (!muted) return muted.error();
    auto ht = requiredBool(o, QStringLiteral("isHomeTheater"), ctx);
    if (!ht) return ht.error();
    auto sub = requiredBool(o, QStringLiteral("hasBondedSub"), ctx);
    if (!sub) return sub.error();

    SonosSpeaker s(*id, *name, *ip, 0, *muted, *ht, *sub);
    // Set after construction because the constructor would clamp it: a stored 130 stays 130.
    s.volume = static_cast<int>(*volume);
    return s;
}
