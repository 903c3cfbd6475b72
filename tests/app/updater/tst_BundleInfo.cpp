// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/BundleInfo.h"

#include <QTest>

#include <optional>

// Feeds BundleInfo property lists as bytes and checks what it takes from the root dictionary. Each
// table row holds a document, whether parsing should succeed, and the identifier and version
// expected, where an empty optional means the key gave no usable string. Rows that should fail
// stop after the error's domain and text are checked, since there is no value to compare. A last
// case covers the path from an app's program folder to its plist, and reading a file that does not
// exist.
Q_DECLARE_METATYPE(std::optional<QString>)

class tst_BundleInfo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void plistPath();
};

namespace {

QByteArray plist(const QByteArray &root)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
)" + root
        + "\n</plist>\n";
}

} // namespace

void tst_BundleInfo::parse_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<std::optional<QString>>("identifier");
    QTest::addColumn<std::optional<QString>>("version");

    const std::optional<QString> none;
    QTest::newRow("both") << plist(R"(<dict>
    <key>CFBundleName</key><string>Halvane</string>
    <key>CFBundleIdentifier</key><string>org.tessmoor.halvane</string>
    <key>CFBundleShortVersionString</key><string>1.4.2</string>
</dict>)") << true << std::optional(u"org.tessmoor.halvane"_qs)
                          << std::optional(u"1.4.2"_qs);
    // The version column is none here: a missing key leaves its field empty and does not fail the
    // parse.
    QTest::newRow("entities decoded") << plist("<dict><key>CFBundleIdentifier</key><string>a&amp;b</string></dict>")
                                      << true << std::optional(u"a&b"_qs) << none;
    // The array holds the key's name as a plain string followed by another string, so matching on
    // text alone, without regard to element or depth, would return "wrong".
    QTest::newRow("nested dictionaries are not the root")
        << plist(R"(<dict><key>Nested</key><dict><key>CFBundleIdentifier</key><string>wrong</string></dict>
<key>Items</key><array><string>CFBundleIdentifier</string><string>wrong</string></array>
<key>CFBundleShortVersionString</key><string>2.0</string></dict>)")
        << true << none << std::optional(u"2.0"_qs);
    QTest::newRow("not strings") << plist(R"(<dict><key>CFBundleIdentifier</key><true/>
<key>CFBundleShortVersionString</key><real>1.5</real></dict>)")
                                 << true << none << none;
    QTest::newRow("empty dictionary") << plist("<dict/>") << true << none << none;
    QTest::newRow("root is an array") << plist("<array><string>x</string></array>") << false << none << none;
    QTest::newRow("not a property list") << QByteArray("<html><body/></html>") << false << none << none;
    // plist() still appends the closing plist tag, so the document is broken by the unclosed
    // string and dict, not by a missing end.
    QTest::newRow("truncated") << plist("<dict><key>CFBundleIdentifier</key><string>org.tess") << false << none << none;
    QTest::newRow("empty") << QByteArray() << false << none << none;
}

void tst_BundleInfo::parse()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, ok);
    QFETCH(std::optional<QString>, identifier);
    QFETCH(std::optional<QString>, version);

    const Result<BundleInfo> info = BundleInfo::parse(document);
    QCOMPARE(info.ok(), ok);
    if (!ok) {
        QCOMPARE(info.error().domain, ErrorDomain::decoding);
        QVERIFY(!info.error().description.isEmpty());
        return;
    }
    QCOMPARE(info->identifier, identifier);
    QCOMPARE(info->shortVersion, version);
}

void tst_BundleInfo::plistPath()
{
    // The argument is the folder holding the program, not the app folder: the last component, bin,
    // gives way to Contents/Info.plist.
    QCOMPARE(BundleInfo::plistPath(u"/opt/apps/Halvane.app/bin"_qs), u"/opt/apps/Halvane.app/Contents/Info.plist"_qs);
    QVERIFY(!BundleInfo::read(u"/nonexistent/Info.plist"_qs).ok());
}

QTEST_GUILESS_MAIN(tst_BundleInfo)
#include "tst_BundleInfo.moc"
