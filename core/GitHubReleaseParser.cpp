// SPDX-License-Identifier: GPL-3.0-or-later
#include "GitHubReleaseParser.h"

#include "JsonDecoding.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSysInfo>

#include <algorithm>

namespace GitHubReleaseParser {

namespace {

// Turns the JSON of a GitHub release into an AppRelease in two stages. decodeRelease and
// decodeAsset first copy the needed keys into raw structs, stopping at the first one that is
// missing or mistyped; parse then judges the values. A document that does not decode gives an
// Error, while a well-formed release that cannot be offered gives an empty optional, so a caller
// has two layers to check. The asset rule picks one asset, whose address and digest are validated
// separately, so a release can come back without either.
struct RawAsset {
    QString name;
    QString browserDownloadURL;
    std::optional<QString> digest;
};

// Holds decoded but unjudged values: tagName need not be a version, nor htmlURL a web address,
// until parse has looked at them.
struct RawRelease {
    QString tagName;
    QString htmlURL;
    std::optional<QString> body;
    bool draft = false;
    bool prerelease = false;
    QList<RawAsset> assets;
};

Result<RawAsset> decodeAsset(const QJsonObject &o)
{
    using namespace JsonDecoding;
    const QString ctx = QStringLiteral("release asset");
    auto name = requiredString(o, QStringLiteral("name"), ctx);
    if (!name) return name.error();
    auto url = requiredString(o, QStringLiteral("browser_download_url"), ctx);
    if (!url) return url.error();
    // A missing or null digest is accepted and stays nullopt; one of another type, such as a
    // number, is an error.
    auto digest = optionalString(o, QStringLiteral("digest"), ctx);
    if (!digest) return digest.error();
    return RawAsset { *name, *url, *digest };
}

Result<RawRelease> decodeRelease(const QByteArray &data)
{
    using namespace JsonDecoding;
    const QString ctx = QStringLiteral("release");
    auto o = parseObject(data, ctx);
    if (!o) return o.error();
    auto tagName = requiredString(*o, QStringLiteral("tag_name"), ctx);
    if (!tagName) return tagName.error();
    auto htmlURL = requiredString(*o, QStringLiteral("html_url"), ctx);
    if (!htmlURL) return htmlURL.error();
    auto body = optionalString(*o, QStringLiteral("body"), ctx);
    if (!body) return body.error();
    auto draft = optionalBool(*o, QStringLiteral("draft"), ctx);
    if (!draft) return draft.error();
    auto prerelease = optionalBool(*o, QStringLiteral("prerelease"), ctx);
    if (!prerelease) return prerelease.error();
    auto assetArray = optionalArray(*o, QStringLiteral("assets"), ctx);
    if (!assetArray) return assetArray.error();

    // An absent or null flag counts as false, so a document without "draft" and "prerelease"
    // passes as a published release.
    RawRelease release { *tagName, *htmlURL, *body, draft->value_or(false), prerelease->value_or(false), {} };
    for (const QJsonValue &v : assetArray->value_or(QJsonArray())) {
        if (!v.isObject()) return decodingError(QStringLiteral("Every asset of the release must be an object."));
        auto asset = decodeAsset(v.toObject());
        // One asset that does not decode fails the whole release, even if the rule would have
        // chosen another.
        if (!asset) return asset.error();
        release.assets.append(*asset);
    }
    return release;
}

// Only web addresses: the release page is handed to the desktop's opener and the image to
// the downloader, so a feed must not point either at local files or other schemes.
std::optional<QUrl> webURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    // The host test turns away relative addresses such as "/releases/1", which are valid URLs in
    // themselves.
    if (!url.isValid() || url.isEmpty() || url.host().isEmpty()) return std::nullopt;
    if (url.scheme() != u"https" && url.scheme() != u"http") return std::nullopt;
    return url;
}

// Runs two passes so that an exact name beats a suffix match listed earlier: with "other.dmg"
// before "halvane.dmg", the macOS rule still takes the second. The pointer returned points into
// `assets` and is good only while that list lives unchanged.
const RawAsset *chooseAsset(const QList<RawAsset> &assets, const AssetRule &rule)
{
    const QString exact = rule.exactName.toLower();
    for (const RawAsset &a : assets)
        if (a.name.toLower() == exact) return &a;
    const QString suffix = rule.suffix.toLower();
    for (const RawAsset &a : assets)
        if (a.name.toLower().endsWith(suffix)) return &a;
    return nullptr;
}

// Accepts lower case only, so the text must be lower-cased first. Empty text passes, which is why
// the caller also tests the length.
bool isLowerHex(const QString &text)
{
    return std::all_of(
        text.cbegin(), text.cend(), [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

} // namespace

AssetRule linuxAssetRule(const QString &architecture)
{
    return { QStringLiteral("halvane-linux-%1.squashfs").arg(architecture),
        QStringLiteral("-linux-%1.squashfs").arg(architecture) };
}

AssetRule macAssetRule()
{
    return { QStringLiteral("halvane.dmg"), QStringLiteral(".dmg") };
}

AssetRule platformAssetRule()
{
#ifdef Q_OS_MACOS
    return macAssetRule();
#else
    return linuxAssetRule(QSysInfo::currentCpuArchitecture());
#endif
}

Result<std::optional<AppRelease>> parse(const QByteArray &data, const AssetRule &rule)
{
    auto decoded = decodeRelease(data);
    if (!decoded) return decoded.error();
    const RawRelease &raw = *decoded;
    if (raw.draft || raw.prerelease) return std::optional<AppRelease>();
    const auto version = SemanticVersion::parse(raw.tagName);
    if (!version) return std::optional<AppRelease>();
    const auto htmlURL = webURL(raw.htmlURL);
    if (!htmlURL) return std::optional<AppRelease>();

    AppRelease release { *version, raw.tagName, *htmlURL, std::nullopt, std::nullopt, raw.body.value_or(QString()) };
    if (const RawAsset *asset = chooseAsset(raw.assets, rule)) {
        // An unusable image address leaves dmgURL empty but does not withdraw the release.
        release.dmgURL = webURL(asset->browserDownloadURL);
        if (asset->digest) release.dmgSHA256 = parseSHA256Digest(*asset->digest);
    }
    return std::optional<AppRelease>(std::move(release));
}

std::optional<QString> parseSHA256Digest(const QString &digest)
{
    QString text = digest.trimmed().toLower();
    if (text.startsWith(u"sha256:")) text.remove(0, 7);
    // "SHA256:" and 64 digits make 71 characters, of which 64 remain once the prefix is cut. A
    // bare 64-digit digest passes too; a space after the colon leaves 65 and is refused.
    if (text.size() != 64 || !isLowerHex(text)) return std::nullopt;
    return text;
}

} // namespace GitHubReleaseParser
