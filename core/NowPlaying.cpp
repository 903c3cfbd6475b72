// SPDX-License-Identifier: GPL-3.0-or-later
#include "NowPlaying.h"

#include "JsonDecoding.h"

// Holds what a group is playing, turns it into one line of text and converts it to and from JSON.
// The constructor leaves albumArtURI empty, so fromJson() sets it afterwards. Writing and reading
// back gives an equal value, which depends on both directions using the same keys.
NowPlaying::NowPlaying(QString title, QString artist, QString album, QString trackURI, bool isTVInput)
    : title(std::move(title))
    , artist(std::move(artist))
    , album(std::move(album))
    , trackURI(std::move(trackURI))
    , isTVInput(isTVInput)
{
}

std::optional<QString> NowPlaying::summaryLine() const
{
    // Comes first, so a TV input hides whatever title and artist are set.
    if (isTVInput) return QStringLiteral("TV Audio");
    const QString t = title.trimmed();
    const QString a = artist.trimmed();
    // An artist without a title gives no line either; a title of blanks counts as empty after
    // trimming.
    if (t.isEmpty()) return std::nullopt;
    if (a.isEmpty()) return t;
    return t + QStringLiteral(" \u2014 ") + a;
}

QJsonObject NowPlaying::toJson() const
{
    QJsonObject object {
        { QStringLiteral("title"), title },
        { QStringLiteral("artist"), artist },
        { QStringLiteral("album"), album },
        { QStringLiteral("trackURI"), trackURI },
        { QStringLiteral("isTVInput"), isTVInput },
    };
    // Left out when empty; fromJson() then keeps the empty default.
    if (!albumArtURI.isEmpty()) object.insert(QStringLiteral("albumArtURI"), albumArtURI);
    return object;
}

// Stops at the first required key that fails and returns its error. Art that is present but not a
// string is ignored instead of failing the whole value.
Result<NowPlaying> NowPlaying::fromJson(const QJsonObject &o)
{
    using namespace JsonDecoding;
    const QString ctx = QStringLiteral("now playing");
    auto title = requiredString(o, QStringLiteral("title"), ctx);
    if (!title) return title.error();
    auto artist = requiredString(o, QStringLiteral("artist"), ctx);
    if (!artist) return artist.error();
    auto album = requiredString(o, QStringLiteral("album"), ctx);
    if (!album) return album.error();
    auto uri = requiredString(o, QStringLiteral("trackURI"), ctx);
    if (!uri) return uri.error();
    auto tv = requiredBool(o, QStringLiteral("isTVInput"), ctx);
    if (!tv) return tv.error();
    NowPlaying playing(*title, *artist, *album, *uri, *tv);
    // Optional: older files have no art.
    if (const QJsonValue art = o.value(QStringLiteral("albumArtURI")); art.isString())
        playing.albumArtURI = art.toString();
    return playing;
}
