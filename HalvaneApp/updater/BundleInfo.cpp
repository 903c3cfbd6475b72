// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/BundleInfo.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

namespace {

// Reads two string entries out of an XML property list. read() bounds the file and hands its bytes
// to parse(), which pulls key and value pairs from the top-level dictionary and leaves an entry
// unset when its value is not a string. Malformed XML is reported through decodingError(), a
// failed open with the file's own error text.
Error decodingError(const QString &description)
{
    return Error { ErrorDomain::decoding, 0, description, 0, {} };
}

} // namespace

Result<BundleInfo> BundleInfo::read(const QString &plistPath)
{
    QFile file(plistPath);
    if (!file.open(QIODevice::ReadOnly))
        return Error { ErrorDomain::other, static_cast<int>(file.error()), file.errorString(), 0, {} };
    // Two short strings are all we read: a large file is refused, not loaded.
    const QByteArray bytes = file.read(maxBytes + 1);
    // Asking for one byte past the limit tells 65536 bytes, accepted, from 65537, refused.
    if (bytes.size() > maxBytes) return decodingError(QStringLiteral("The property list is larger than 64 KiB."));
    return parse(bytes);
}

Result<BundleInfo> BundleInfo::parse(const QByteArray &plist)
{
    QXmlStreamReader xml(plist);
    xml.setNamespaceProcessing(false);

    if (!xml.readNextStartElement() || xml.qualifiedName() != u"plist")
        return decodingError(xml.hasError() ? xml.errorString() : QStringLiteral("Not a property list."));
    if (!xml.readNextStartElement() || xml.qualifiedName() != u"dict")
        return decodingError(
            xml.hasError() ? xml.errorString() : QStringLiteral("The property list is not a dictionary."));

    BundleInfo info;
    while (xml.readNextStartElement()) {
        if (xml.qualifiedName() != u"key") {
            xml.skipCurrentElement();
            continue;
        }
        const QString key = xml.readElementText();
        if (!xml.readNextStartElement()) break; // a key without a value closes the dictionary
        std::optional<QString> text;
        if (xml.qualifiedName() == u"string")
            text = xml.readElementText();
        else
            xml.skipCurrentElement();
        // When a key appears twice the last one wins; if its value is not a string, it clears the
        // earlier text.
        if (key == u"CFBundleIdentifier")
            info.identifier = text;
        else if (key == u"CFBundleShortVersionString")
            info.shortVersion = text;
    }
    // The loop above stops the same way at the dictionary's end and at an XML error. Reading to
    // the end brings out errors in the remainder, such as a truncated file.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError()) return decodingError(xml.errorString());
    return info;
}

QString BundleInfo::plistPath(const QString &applicationDirPath)
{
    // Works on the text alone: "/opt/Halvane.app/bin" becomes
    // "/opt/Halvane.app/Contents/Info.plist", whether or not it exists.
    return QDir::cleanPath(applicationDirPath + QStringLiteral("/../Contents/Info.plist"));
}
