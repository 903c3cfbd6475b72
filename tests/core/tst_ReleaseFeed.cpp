// SPDX-License-Identifier: GPL-3.0-or-later
#include "GitHubReleaseParser.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSysInfo>
#include <QTest>

#include <functional>

using Edit = std::function<void(QJsonObject &)>;
// Lets an Edit be a test column. The macro specialises a Qt template, so it has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Edit)

namespace {

// Exactly 64 lower-case hex digits. The digest rows cut it to 63 or extend it to 65, so its length
// matters.
const QString digestHex = u"9a8b7c6d5e4f30219a8b7c6d5e4f30219a8b7c6d5e4f30219a8b7c6d5e4f3021"_qs;

// Builds both the address put into the feed and the one expected back, so the two can't drift
// apart.
QUrl downloadURL(const QString &name)
{
    return QUrl(u"https://github.com/halvane/halvane/releases/download/v1.2.0/"_qs + name);
}

// The digest is a JSON value and not a string, so that a row can pass null, which is also the
// default.
QJsonObject asset(const QString &name, const QJsonValue &digest = QJsonValue::Null)
{
    return { { u"name"_qs, name }, { u"browser_download_url"_qs, downloadURL(name).toString() },
        { u"digest"_qs, digest }, { u"size"_qs, 1024 } };
}

// A small release, edited per row.
QByteArray feed(const Edit &edit = {})
{
    // Unedited, this is a release that is offered, with one asset that matches the x86 rule by its
    // exact name. Each row can then change one thing and put the outcome down to that change.
    QJsonObject o { { u"tag_name"_qs, u"v1.2.0"_qs },
        { u"html_url"_qs, u"https://github.com/halvane/halvane/releases/tag/v1.2.0"_qs }, { u"body"_qs, u"Fixes."_qs },
        { u"draft"_qs, false }, { u"prerelease"_qs, false },
        { u"assets"_qs, QJsonArray { asset(u"halvane-linux-x86_64.squashfs"_qs, QString(u"sha256:"_qs + digestHex)) } },
        { u"id"_qs, 7 } };
    // The default Edit is an empty std::function, and calling it would throw.
    if (edit) edit(o);
    return QJsonDocument(o).toJson();
}

// The returned function runs after this call has ended, so key and value are captured by copy. An
// existing key is overwritten.
Edit set(const QString &key, const QJsonValue &value)
{
    return [=](QJsonObject &o) { o.insert(key, value); };
}

// Leaves the key out altogether, which the parser reports differently from a null: "Missing key"
// against "found null".
Edit removing(const QString &key)
{
    return [=](QJsonObject &o) { o.remove(key); };
}

// Changes one key of the first asset. The document must still have its assets array with an entry
// in it, as the plain feed does.
Edit editingAsset(const QString &key, const QJsonValue &value)
{
    return [=](QJsonObject &o) {
        // Qt's JSON values are copies, so the changed asset has to be put back into the array and
        // the array back into the document; otherwise the edit would be lost.
        QJsonArray assets = o.value(u"assets"_qs).toArray();
        QJsonObject first = assets.first().toObject();
        // Undefined stands for "remove this key", which keeps it apart from a JSON null.
        if (value.isUndefined())
            first.remove(key);
        else
            first.insert(key, value);
        assets[0] = first;
        o.insert(u"assets"_qs, assets);
    };
}

// The feed's own asset fits this rule, so tests that aren't about choosing an asset parse with it.
const auto x86 = GitHubReleaseParser::linuxAssetRule(u"x86_64"_qs);
const auto arm = GitHubReleaseParser::linuxAssetRule(u"aarch64"_qs);
const auto mac = GitHubReleaseParser::macAssetRule();

} // namespace

// Needed for the rule column of assetChoice_data(), and at global scope for the same reason as
// Edit.
Q_DECLARE_METATYPE(GitHubReleaseParser::AssetRule)

class TestReleaseFeed : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseVersion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("version"); // description; null: does not parse
        QTest::newRow("v prefix") << u"v1.2.3"_qs << u"1.2.3"_qs;
        // Outer blanks are trimmed and missing parts count as 0.
        QTest::newRow("blanks around a major") << u"  2 \n"_qs << u"2.0.0"_qs;
        QTest::newRow("capital V, two parts") << u"V1.10"_qs << u"1.10.0"_qs;
        // The suffix has to go before the text is split at dots. Split first, 1.4.0-beta.2 would
        // have four parts and be refused like 1.2.3.4.
        QTest::newRow("suffix cut") << u"1.4.0-beta.2"_qs << u"1.4.0"_qs;
        // The empty piece is dropped and not read as 0, so the 2 becomes the minor part: 1.2.0 and
        // not 1.0.2.
        QTest::newRow("empty pieces left out") << u"1..2"_qs << u"1.2.0"_qs;
        // A part is read as a signed number, so a leading plus is accepted when digits follow it.
        QTest::newRow("plus sign") << u"1.+2"_qs << u"1.2.0"_qs;
        QTest::newRow("largest 64-bit part") << u"9223372036854775807.0.1"_qs << u"9223372036854775807.0.1"_qs;
        // One more than the row above. The version is refused; the part neither wraps round nor
        // stops at the maximum.
        QTest::newRow("part past 64 bits") << u"9223372036854775808"_qs << QString();
        QTest::newRow("four parts") << u"1.2.3.4"_qs << QString();
        // At most one leading v is taken off, so the second one stays in the first part and makes
        // it no number.
        QTest::newRow("two v") << u"vv1.2"_qs << QString();
        // Only a dash starts a suffix that is cut. Here the third part is "3+build", which is not
        // a number.
        QTest::newRow("build metadata") << u"1.2.3+build"_qs << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("v alone") << u"v"_qs << QString();
        QTest::newRow("dashes only") << u"--"_qs << QString();
        // Trimming applies to the whole text, not to each part.
        QTest::newRow("blank inside") << u"1. 2"_qs << QString();
        QTest::newRow("sign alone") << u"1.+"_qs << QString();
        // Digits outside ASCII are refused, even though Unicode counts them as digits.
        QTest::newRow("other digits") << u"\u0661.\u0662"_qs << QString();
        QTest::newRow("word") << u"latest"_qs << QString();
    }
    void parseVersion()
    {
        QFETCH(QString, text);
        QFETCH(QString, version);
        const auto parsed = SemanticVersion::parse(text);
        // A version that doesn't parse becomes a null string, which is what the failing rows
        // expect.
        QCOMPARE(parsed ? parsed->description() : QString(), version);
    }

    void versionOrder_data()
    {
        QTest::addColumn<SemanticVersion>("a");
        QTest::addColumn<SemanticVersion>("b");
        QTest::addColumn<int>("order"); // sign of a <=> b
        // Compared as text, 1.10.0 would come before 1.2.0.
        QTest::newRow("minor numerically") << SemanticVersion { 1, 2, 0 } << SemanticVersion { 1, 10, 0 } << -1;
        QTest::newRow("major first") << SemanticVersion { 2, 0, 0 } << SemanticVersion { 1, 99, 99 } << 1;
        QTest::newRow("patch last") << SemanticVersion { 1, 2, 4 } << SemanticVersion { 1, 2, 3 } << 1;
        // The parsed value is dereferenced while the table is built, so this text has to parse.
        // The row shows that a left-out patch equals 0.
        QTest::newRow("equal") << *SemanticVersion::parse(u"v1.2"_qs) << SemanticVersion { 1, 2, 0 } << 0;
        // Parts are compared one after another. A minor part at the 64-bit maximum must not
        // outweigh or spill into the major part.
        QTest::newRow("huge parts") << SemanticVersion { 1, 9223372036854775807, 0 } << SemanticVersion { 2, 0, 0 }
                                    << -1;
    }
    void versionOrder()
    {
        QFETCH(SemanticVersion, a);
        QFETCH(SemanticVersion, b);
        QFETCH(int, order);
        QCOMPARE(a < b, order < 0);
        QCOMPARE(a > b, order > 0);
        QCOMPARE(a == b, order == 0);
        QCOMPARE(a <= b, order <= 0);
        // Checks the hash along with equality: equal versions have to fall together into one set
        // entry, and different ones have to stay two.
        QCOMPARE(QSet<SemanticVersion>({ a, b }).size(), order == 0 ? 1 : 2);
    }

    void parseDigest_data()
    {
        QTest::addColumn<QString>("digest");
        QTest::addColumn<QString>("normalised"); // null: none
        const QString hex = digestHex;
        // Blanks, the case of the prefix and the case of the digits don't matter; the result is
        // the bare digits in lower case.
        QTest::newRow("prefix, upper case, blanks") << u"  SHA256:"_qs + hex.toUpper() + u" \n"_qs << hex;
        QTest::newRow("bare") << hex << hex;
        QTest::newRow("63 digits") << u"sha256:"_qs + hex.left(63) << QString();
        QTest::newRow("65 digits") << u"sha256:"_qs + hex + u'0' << QString();
        QTest::newRow("not hex") << u"sha256:"_qs + hex.left(63) + u'g' << QString();
        QTest::newRow("other algorithm") << u"sha512:"_qs + hex << QString();
        QTest::newRow("prefix alone") << u"sha256:"_qs << QString();
    }
    void parseDigest()
    {
        QFETCH(QString, digest);
        QFETCH(QString, normalised);
        const auto parsed = GitHubReleaseParser::parseSHA256Digest(digest);
        QCOMPARE(parsed.value_or(QString()), normalised);
    }

    void realisticFeed()
    {
        // The macro must be a string literal, because it is joined with the path at compile time.
        QFile file(QStringLiteral(HALVANE_TEST_FIXTURES "/release-feed/latest.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        const QString page = u"https://github.com/halvane/halvane/releases/tag/v1.4.0"_qs;
        // The line breaks stay as \r\n, so the notes are expected exactly as the feed has them.
        const QString notes
            = u"## What's new\r\n\r\n- Night Sound and Speech Enhancement for TV rooms.\r\n- Faster discovery."_qs;
        const QString downloads = u"https://github.com/halvane/halvane/releases/download/v1.4.0/"_qs;

        // The same bytes are parsed once for each rule, so between the two results only the image
        // and its digest may differ.
        const auto linuxRelease = GitHubReleaseParser::parse(data, x86);
        QVERIFY(linuxRelease.ok());
        QCOMPARE(linuxRelease.value(),
            AppRelease({ SemanticVersion { 1, 4, 0 }, u"v1.4.0"_qs, QUrl(page),
                QUrl(downloads + u"halvane-linux-x86_64.squashfs"_qs),
                u"9a8b7c6d5e4f30219a8b7c6d5e4f30219a8b7c6d5e4f30219a8b7c6d5e4f3021"_qs, notes }));
        // The Mac image carries no digest ("digest": null).
        const auto macRelease = GitHubReleaseParser::parse(data, mac);
        QVERIFY(macRelease.ok());
        // A missing digest doesn't hold the release back: the address is still given and the
        // digest is empty.
        QCOMPARE(macRelease.value(),
            AppRelease({ SemanticVersion { 1, 4, 0 }, u"v1.4.0"_qs, QUrl(page), QUrl(downloads + u"Halvane.dmg"_qs),
                std::nullopt, notes }));
    }

    void platformRule()
    {
#ifdef Q_OS_MACOS
        const auto expected = mac;
#else
        const auto expected = GitHubReleaseParser::linuxAssetRule(QSysInfo::currentCpuArchitecture());
#endif
        // The rule for the running machine has to equal the one built from its system and
        // architecture, so the expected value depends on where the test runs.
        const auto rule = GitHubReleaseParser::platformAssetRule();
        QCOMPARE(rule.exactName, expected.exactName);
        QCOMPARE(rule.suffix, expected.suffix);
        // Pins the literal names. The comparison above sets one built rule against another and
        // would pass even if both were misspelt.
        QCOMPARE(x86.exactName, u"halvane-linux-x86_64.squashfs"_qs);
        QCOMPARE(x86.suffix, u"-linux-x86_64.squashfs"_qs);
    }

    void assetChoice_data()
    {
        QTest::addColumn<GitHubReleaseParser::AssetRule>("rule");
        QTest::addColumn<QStringList>("assets");
        QTest::addColumn<QString>("chosen"); // null: none
        // Notes.dmg comes first and fits the suffix, yet the later asset wins. The exact name is
        // therefore looked for in the whole list before any suffix counts. Case is ignored, and
        // the address keeps the feed's spelling.
        QTest::newRow("mac: exact name wins over an earlier suffix match")
            << mac << QStringList { u"Notes.dmg"_qs, u"HALVANE.DMG"_qs } << u"HALVANE.DMG"_qs;
        QTest::newRow("mac: suffix pass") << mac << QStringList { u"a.zip"_qs, u"b.DMG"_qs } << u"b.DMG"_qs;
        QTest::newRow("mac: no image") << mac << QStringList { u"a.zip"_qs, u"halvane-linux-x86_64.squashfs"_qs }
                                       << QString();
        QTest::newRow("mac: no assets") << mac << QStringList() << QString();
        QTest::newRow("linux: own architecture")
            << x86 << QStringList { u"halvane-linux-aarch64.squashfs"_qs, u"halvane-linux-x86_64.squashfs"_qs }
            << u"halvane-linux-x86_64.squashfs"_qs;
        QTest::newRow("linux: other architecture's rule")
            << arm << QStringList { u"halvane-linux-x86_64.squashfs"_qs, u"halvane-linux-aarch64.squashfs"_qs }
            << u"halvane-linux-aarch64.squashfs"_qs;
        QTest::newRow("linux: exact name, any case, wins")
            << x86 << QStringList { u"extras-linux-x86_64.squashfs"_qs, u"Halvane-Linux-X86_64.SquashFS"_qs }
            << u"Halvane-Linux-X86_64.SquashFS"_qs;
        // With no exact name in the list, the first pass finds nothing and the ending decides.
        QTest::newRow("linux: suffix pass") << x86 << QStringList { u"Halvane.dmg"_qs, u"app-linux-x86_64.squashfs"_qs }
                                            << u"app-linux-x86_64.squashfs"_qs;
        // Each name misses the rule in its own way: another architecture, an extra ending after
        // .squashfs, another kind of image, and x86 without _64. Having no image is better than
        // one that can't run.
        QTest::newRow("linux: never a wrong architecture")
            << x86
            << QStringList { u"halvane-linux-aarch64.squashfs"_qs, u"halvane-linux-x86_64.squashfs.sha256"_qs,
                   u"Halvane.dmg"_qs, u"halvane-linux-x86.squashfs"_qs }
            << QString();
    }
    void assetChoice()
    {
        QFETCH(GitHubReleaseParser::AssetRule, rule);
        QFETCH(QStringList, assets);
        QFETCH(QString, chosen);
        QJsonArray array;
        // All assets carry the same digest, so the digest only shows whether one was chosen; the
        // address shows which.
        for (const QString &name : assets)
            array.append(asset(name, QString(u"sha256:"_qs + digestHex)));
        const auto release = GitHubReleaseParser::parse(feed(set(u"assets"_qs, array)), rule);
        QVERIFY(release.ok());
        // A release without a fitting asset is still offered; only its address and digest are
        // empty.
        QVERIFY(release.value().has_value());
        QCOMPARE(release.value()->dmgURL, chosen.isNull() ? std::nullopt : std::optional(downloadURL(chosen)));
        QCOMPARE(release.value()->dmgSHA256, chosen.isNull() ? std::nullopt : std::optional(digestHex));
    }

    // Documents that decode: what is offered, and with which image.
    void releaseFields_data()
    {
        QTest::addColumn<Edit>("edit");
        // Where this is false the later columns are only fillers, as releaseFields() stops before
        // it reads them.
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("hasURL");
        QTest::addColumn<bool>("hasDigest");
        QTest::addColumn<QString>("notes");
        QTest::newRow("plain") << Edit() << true << u"1.2.0"_qs << true << true << u"Fixes."_qs;
        QTest::newRow("draft") << set(u"draft"_qs, true) << false << QString() << false << false << QString();
        QTest::newRow("pre-release") << set(u"prerelease"_qs, true) << false << QString() << false << false
                                     << QString();
        // A null flag counts as false, the same as an absent one in the next row.
        QTest::newRow("draft and prerelease null") << Edit([](QJsonObject &o) {
            o.insert(u"draft"_qs, QJsonValue::Null);
            o.insert(u"prerelease"_qs, QJsonValue::Null);
        }) << true << u"1.2.0"_qs << true << true << u"Fixes."_qs;
        QTest::newRow("optional keys absent") << Edit([](QJsonObject &o) {
            for (const QString &key : { u"draft"_qs, u"prerelease"_qs, u"body"_qs, u"assets"_qs })
                o.remove(key);
        }) << true << u"1.2.0"_qs << false << false
                                              << QString();
        QTest::newRow("body null") << set(u"body"_qs, QJsonValue::Null) << true << u"1.2.0"_qs << true << true
                                   << QString();
        // Only the prerelease flag hides a release, not the tag's suffix. The suffix is cut from
        // the version, so rc.1 is offered as 1.2.0.
        QTest::newRow("rc tag not marked pre-release")
            << set(u"tag_name"_qs, u"v1.2.0-rc.1"_qs) << true << u"1.2.0"_qs << true << true << u"Fixes."_qs;
        QTest::newRow("tag not a version")
            << set(u"tag_name"_qs, u"nightly"_qs) << false << QString() << false << false << QString();
        QTest::newRow("page address invalid")
            << set(u"html_url"_qs, u"https://exa mple/"_qs) << false << QString() << false << false << QString();
        QTest::newRow("page address empty")
            << set(u"html_url"_qs, QString()) << false << QString() << false << false << QString();
        // The page address is required, so a scheme other than a web one withdraws the whole
        // release.
        QTest::newRow("page address a local file")
            << set(u"html_url"_qs, u"file:///usr/bin/xterm"_qs) << false << QString() << false << false << QString();
        QTest::newRow("empty assets") << set(u"assets"_qs, QJsonArray()) << true << u"1.2.0"_qs << false << false
                                      << u"Fixes."_qs;
        // A bad asset address costs only the address. The release stays on offer and the digest is
        // still reported, so a digest doesn't imply that there is an address.
        QTest::newRow("asset address invalid") << editingAsset(u"browser_download_url"_qs, u"http://[::1"_qs) << true
                                               << u"1.2.0"_qs << false << true << u"Fixes."_qs;
        QTest::newRow("asset address a local file")
            << editingAsset(u"browser_download_url"_qs, u"file:///etc/passwd"_qs) << true << u"1.2.0"_qs << false
            << true << u"Fixes."_qs;
        // The reverse case: 63 digits are no digest, but the address is kept.
        QTest::newRow("asset digest unusable")
            << editingAsset(u"digest"_qs, digestHex.left(63)) << true << u"1.2.0"_qs << true << false << u"Fixes."_qs;
        QTest::newRow("asset digest absent") << editingAsset(u"digest"_qs, QJsonValue::Undefined) << true << u"1.2.0"_qs
                                             << true << false << u"Fixes."_qs;
    }
    void releaseFields()
    {
        QFETCH(Edit, edit);
        QFETCH(bool, offered);
        QFETCH(QString, version);
        QFETCH(bool, hasURL);
        QFETCH(bool, hasDigest);
        QFETCH(QString, notes);
        const auto result = GitHubReleaseParser::parse(feed(edit), x86);
        // Even a release that isn't offered has to parse without an error. "Not offered" is an
        // empty value inside a good result, which callers must tell apart from a failure.
        QVERIFY(result.ok());
        const std::optional<AppRelease> &release = result.value();
        QCOMPARE(release.has_value(), offered);
        if (!release) return;
        QCOMPARE(release->version.description(), version);
        QCOMPARE(release->dmgURL.has_value(), hasURL);
        QCOMPARE(release->dmgSHA256.has_value(), hasDigest);
        QCOMPARE(release->notes, notes);
        // The tag is kept as the feed wrote it: for v1.2.0-rc.1 the version is 1.2.0 but the tag
        // name keeps its v and suffix.
        QCOMPARE(release->tagName, QJsonDocument::fromJson(feed(edit)).object().value(u"tag_name"_qs).toString());
    }

    void decodingErrors_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("message"); // how the description begins
        // The syntax error's message goes on with details after the colon, so only the beginning
        // is fixed.
        QTest::newRow("malformed") << QByteArray("{\"tag_name\": ") << u"The release is not valid JSON: "_qs;
        QTest::newRow("not an object") << QByteArray("[1, 2]") << u"The release is not a JSON object."_qs;
        QTest::newRow("tag missing") << feed(removing(u"tag_name"_qs)) << u"Missing key \"tag_name\" in release."_qs;
        QTest::newRow("tag a number") << feed(set(u"tag_name"_qs, 12))
                                      << u"Expected a string for key \"tag_name\" in release, found a number."_qs;
        // Unlike draft, body or digest, this key may not be null, since a release has to have a
        // page.
        QTest::newRow("page address null") << feed(set(u"html_url"_qs, QJsonValue::Null))
                                           << u"Expected a string for key \"html_url\" in release, found null."_qs;
        QTest::newRow("draft a string") << feed(set(u"draft"_qs, u"no"_qs))
                                        << u"Expected a boolean for key \"draft\" in release, found a string."_qs;
        QTest::newRow("assets an object") << feed(set(u"assets"_qs, QJsonObject()))
                                          << u"Expected an array for key \"assets\" in release, found an object."_qs;
        QTest::newRow("asset not an object") << feed(set(u"assets"_qs, QJsonArray { u"halvane.dmg"_qs }))
                                             << u"Every asset of the release must be an object."_qs;
        QTest::newRow("asset name missing")
            << feed(editingAsset(u"name"_qs, QJsonValue::Undefined)) << u"Missing key \"name\" in release asset."_qs;
        QTest::newRow("asset address missing") << feed(editingAsset(u"browser_download_url"_qs, QJsonValue::Undefined))
                                               << u"Missing key \"browser_download_url\" in release asset."_qs;
        QTest::newRow("asset digest a number")
            << feed(editingAsset(u"digest"_qs, 5))
            << u"Expected a string for key \"digest\" in release asset, found a number."_qs;
        // Decoding comes first: a draft with a broken asset is still an error.
        QTest::newRow("broken asset of a draft") << feed([](QJsonObject &o) {
            o.insert(u"draft"_qs, true);
            // This asset has a name but no address. Were the draft flag looked at first, the
            // result would be an empty value and not an error.
            o.insert(u"assets"_qs, QJsonArray { QJsonObject { { u"name"_qs, u"halvane.dmg"_qs } } });
        }) << u"Missing key \"browser_download_url\" in release asset."_qs;
    }
    void decodingErrors()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, message);
        const auto result = GitHubReleaseParser::parse(document, x86);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().domain, ErrorDomain::decoding);
        // On a mismatch the second argument prints the description that was actually returned.
        QVERIFY2(result.error().description.startsWith(message), qPrintable(result.error().description));
    }
};

QTEST_GUILESS_MAIN(TestReleaseFeed)
#include "tst_ReleaseFeed.moc"
