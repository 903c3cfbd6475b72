// SPDX-License-Identifier: GPL-3.0-or-later
#include "HomeTheaterAudio.h"

#include "JsonDecoding.h"

// Writes the two settings as a JSON object and reads them back under the same keys, so the key
// names here and in fromJson must stay equal.
QJsonObject HomeTheaterAudio::toJson() const
{
    return QJsonObject { { QStringLiteral("nightSound"), nightSound },
        { QStringLiteral("speechEnhancement"), speechEnhancement } };
}

Result<HomeTheaterAudio> HomeTheaterAudio::fromJson(const QJsonObject &o)
{
    using namespace JsonDecoding;
    const QString ctx = QStringLiteral("home theater audio");
    // Both keys are required: a missing, null or non-boolean value gives an Error instead of the
    // default false.
    auto night = requiredBool(o, QStringLiteral("nightSound"), ctx);
    if (!night) return night.error();
    auto speech = requiredBool(o, QStringLiteral("speechEnhancement"), ctx);
    if (!speech) return speech.error();
    return HomeTheaterAudio { *night, *speech };
}
