// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoapXml.h"

#include <QXmlStreamReader>

namespace SoapXml {

namespace {

// "u:SetVolume" gives "SetVolume". A name without a colon, or with nothing after its last one,
// comes back whole. The result is a view into the argument's storage, so copy it before the reader
// moves on.
QStringView localName(QStringView qualified)
{
    const qsizetype colon = qualified.lastIndexOf(u':');
    return colon < 0 || colon == qualified.size() - 1 ? qualified : qualified.mid(colon + 1);
}

// Chosen by the case-sensitive start of the URI; one that matches no listed scheme is described as
// MP3 over HTTP.
QString protocolInfo(const QString &uri)
{
    if (uri.startsWith(u"x-file-cifs:")) return QStringLiteral("x-file-cifs:*:audio/mpeg:*");
    if (uri.startsWith(u"x-sonos-spotify:")) return QStringLiteral("sonos.com-spotify:*:audio/x-spotify:*");
    if (uri.startsWith(u"x-sonos-http:")) return QStringLiteral("sonos.com-http:*:audio/mp4:*");
    if (uri.startsWith(u"x-rincon-mp3radio:")) return QStringLiteral("x-rincon-mp3radio:*:*:*");
    if (uri.startsWith(u"x-sonosapi-stream:")) return QStringLiteral("x-sonosapi-stream:*:*:*");
    if (uri.startsWith(u"hls-radio:")) return QStringLiteral("sonos.com-hls-radio:*:audio/mpegurl:*");
    return QStringLiteral("http-get:*:audio/mpeg:*");
}

// Decides whether didlLite() writes a duration and which class it gives the item. The list is
// separate from protocolInfo(): "aac:" counts as a stream here but gets the default entry there.
bool isStream(const QString &uri)
{
    return uri.startsWith(u"x-rincon-mp3radio:") || uri.startsWith(u"x-sonosapi-stream:")
        || uri.startsWith(u"x-sonosapi-radio:") || uri.startsWith(u"hls-radio:") || uri.startsWith(u"aac:");
}

// RINCON_000E58A1B2C301400 gives 00:0E:58:A1:B2:C3. The 7 skipped characters are the prefix, whose
// spelling is not checked.
QString macFromID(const QString &id)
{
    // RINCON_ + 12 hex digits of the MAC + 01400
    const QString hex = id.mid(7, 12);
    bool ok = hex.size() == 12;
    for (QChar c : hex)
        ok = ok && (c.isDigit() || (c.toUpper() >= u'A' && c.toUpper() <= u'F'));
    // An id that is too short or has other characters in those 12 places gets this fixed address,
    // so the description still carries one of the usual form.
    if (!ok) return QStringLiteral("00:0E:58:00:00:00");
    QStringList pairs;
    for (int i = 0; i < 12; i += 2)
        pairs << hex.mid(i, 2).toUpper();
    return pairs.join(u':');
}

QString service(const QString &type, const QString &path)
{
    // The "1" before ".xml" goes in through %3 because "%11" would be read as place marker 11.
    // AlarmClock thus gives /xml/AlarmClock1.xml.
    return QStringLiteral("      <service>\n"
                          "        <serviceType>urn:schemas-upnp-org:service:%1:1</serviceType>\n"
                          "        <serviceId>urn:upnp-org:serviceId:%1</serviceId>\n"
                          "        <controlURL>%2/Control</controlURL>\n"
                          "        <eventSubURL>%2/Event</eventSubURL>\n"
                          "        <SCPDURL>/xml/%1%3.xml</SCPDURL>\n"
                          "      </service>\n")
        .arg(type, path, QStringLiteral("1"));
}

} // namespace

// Looks at each input character once, so the ampersands it adds are not escaped again within a
// call. A second call does escape them: "<" becomes "&lt;", then "&amp;lt;", which is how a
// document nests inside a text element.
QString escape(QStringView text)
{
    QString out;
    // Leaves an eighth of headroom, 90 characters for 80, so that text with few special characters
    // seldom needs to grow the string.
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += u"&amp;";
            break;
        case '<':
            out += u"&lt;";
            break;
        case '>':
            out += u"&gt;";
            break;
        case '"':
            out += u"&quot;";
            break;
        case '\'':
            out += u"&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// `arguments` goes in unescaped, so callers must escape the values inside it. The three-argument
// arg() replaces all markers in one pass; chained calls would also replace a "%1" that came in
// with a value.
QByteArray response(const QString &service, const QString &action, const QString &arguments)
{
    return QStringLiteral("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                          "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
                          "<u:%1Response xmlns:u=\"urn:schemas-upnp-org:service:%2:1\">%3</u:%1Response>"
                          "</s:Body></s:Envelope>")
        .arg(action, service, arguments)
        .toUtf8();
}

QByteArray fault(int upnpErrorCode)
{
    return QStringLiteral("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                          "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><s:Fault>"
                          "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                          "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>%1</errorCode>"
                          "</UPnPError></detail></s:Fault></s:Body></s:Envelope>")
        .arg(upnpErrorCode)
        .toUtf8();
}

Call parseCall(const QByteArray &body)
{
    Call call;
    QXmlStreamReader xml(body);
    // Prefixes then need no declaration to be accepted, and qualifiedName() still carries them for
    // localName() to strip.
    xml.setNamespaceProcessing(false);
    // Counts open elements: Envelope is 1, Body 2, the action 3 and its arguments 4.
    int depth = 0;
    int actionDepth = -1;
    bool inBody = false;
    QString currentArg;
    QString text;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QStringView name = localName(xml.qualifiedName());
            // Takes the first element inside Body as the action. A later sibling cannot replace
            // it, because actionDepth and call.action stay set.
            if (actionDepth < 0 && inBody && call.action.isEmpty()) {
                call.action = name.toString();
                actionDepth = depth;
            } else if (actionDepth >= 0 && depth == actionDepth + 1) {
                // Only direct children of the action open an argument. Elements nested deeper open
                // none, and their text is added to the argument around them.
                currentArg = name.toString();
                text.clear();
            } else if (name == u"Body" && depth == 2) {
                inBody = true;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            // The reader may deliver one text in several pieces, hence the appending. Entities are
            // already resolved, so escaped DIDL-Lite arrives as plain XML.
            if (!currentArg.isEmpty()) text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            // The depth test ignores end tags nested inside the argument. An empty argument is
            // stored with empty text, and a repeated name keeps its last value.
            if (actionDepth >= 0 && depth == actionDepth + 1 && !currentArg.isEmpty()) {
                call.args.insert(currentArg, text);
                currentArg.clear();
            }
            --depth;
            break;
        default:
            break;
        }
    }
    // After an XML error, or when Body holds no element, the call is marked as not well formed.
    // Whatever was read before the error stays in it, so check this flag first.
    call.wellFormed = !xml.hasError() && !call.action.isEmpty();
    return call;
}

// The outputs are written only on success; on false they keep their old values.
bool parseSoapActionHeader(const QByteArray &value, QString *service, QString *action)
{
    QString text = QString::fromUtf8(value).trimmed();
    // The size test matters for a lone quote, which both starts and ends the text.
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) text = text.mid(1, text.size() - 2);
    static const QString prefix = QStringLiteral("urn:schemas-upnp-org:service:");
    if (!text.startsWith(prefix)) return false;
    const qsizetype hash = text.indexOf(u'#');
    if (hash < 0) return false;
    const QString type = text.mid(prefix.size(), hash - prefix.size()); // "RenderingControl:1"
    const qsizetype colon = type.lastIndexOf(u':');
    // "RenderingControl:1" splits at its last colon. A missing type or version, a version other
    // than 1 and an empty action after '#' are all refused.
    if (colon <= 0 || type.mid(colon + 1) != u"1" || hash + 1 >= text.size()) return false;
    *service = type.left(colon);
    *action = text.mid(hash + 1);
    return true;
}

QString didlLite(const SonosSim::Track &track)
{
    // One decision drives both the duration and the class below, so the two cannot disagree about
    // the item.
    const bool stream = isStream(track.uri);
    QString item = QStringLiteral("<res protocolInfo=\"%1\"").arg(escape(protocolInfo(track.uri)));
    if (!stream) item += QStringLiteral(" duration=\"%1\"").arg(escape(track.duration));
    item += u'>' + escape(track.uri) + u"</res>";
    item += u"<r:streamContent>" + escape(track.streamContent) + u"</r:streamContent>";
    item += u"<dc:title>" + escape(track.title) + u"</dc:title>";
    item += stream ? QStringLiteral("<upnp:class>object.item</upnp:class>")
                   : QStringLiteral("<upnp:class>object.item.audioItem.musicTrack</upnp:class>");
    // Empty artist, album and art are left out altogether, while title and stream content are
    // written even when empty.
    if (!track.artist.isEmpty()) item += u"<dc:creator>" + escape(track.artist) + u"</dc:creator>";
    if (!track.album.isEmpty()) item += u"<upnp:album>" + escape(track.album) + u"</upnp:album>";
    if (const QString art = track.artURI(); !art.isEmpty())
        item += u"<upnp:albumArtURI>" + escape(art) + u"</upnp:albumArtURI>";
    return QStringLiteral("<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                          "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
                          "xmlns:r=\"urn:schemas-rinconnetworks-com:metadata-1-0/\" "
                          "xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\">"
                          "<item id=\"-1\" parentID=\"-1\" restricted=\"true\">")
        + item + QStringLiteral("</item></DIDL-Lite>");
}

// Expects unescaped DIDL-Lite, as didlLite() returns it. The prefix is compared literally, so a
// title under another prefix is not found; the first match wins.
QString didlTitle(const QString &didl)
{
    QXmlStreamReader xml(didl);
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.qualifiedName() == u"dc:title")
            return xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
    }
    return {};
}

QByteArray serverHeader(const SonosSim::Speaker &speaker)
{
    // "S18" → "(ZPS18)"; other model numbers as they are.
    QString number = speaker.modelNumber;
    bool digits = false;
    // Only a number that is all digits after the S loses that letter. "S1X" fails the conversion
    // and is kept whole.
    if (number.startsWith(u'S')) number.mid(1).toInt(&digits);
    if (digits) number = number.mid(1);
    return QStringLiteral("Linux UPnP/1.0 Sonos/%1 (ZPS%2)").arg(softwareVersion, number).toUtf8();
}

// Describes a ZonePlayer device with a MediaServer and a MediaRenderer nested in it. All three
// derive their UDN from the speaker's id, the nested two adding _MS and _MR to stay distinct.
QByteArray deviceDescription(const SonosSim::Speaker &s)
{
    const QString model = escape(s.modelName);
    const QString mac = macFromID(s.id);
    // The serial number is the MAC with dashes, such as 00-0E-58-A1-B2-C3. The colons are replaced
    // here, before the template adds ":9", so that one stays.
    QString serial = mac;
    serial.replace(u':', u'-');
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                                 "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\n"
                                 "  <specVersion>\n    <major>1</major>\n    <minor>0</minor>\n  </specVersion>\n"
                                 "  <device>\n"
                                 "    <deviceType>urn:schemas-upnp-org:device:ZonePlayer:1</deviceType>\n");
    out += QStringLiteral("    <friendlyName>%1 - %2 - %3</friendlyName>\n").arg(s.ip, model, escape(s.id));
    out += QStringLiteral("    <manufacturer>Sonos, Inc.</manufacturer>\n"
                          "    <manufacturerURL>http://www.sonos.com</manufacturerURL>\n");
    out += QStringLiteral("    <modelNumber>%1</modelNumber>\n"
                          "    <modelDescription>%2</modelDescription>\n"
                          "    <modelName>%2</modelName>\n"
                          "    <modelURL>http://www.sonos.com/products/zoneplayers/%1</modelURL>\n")
               .arg(escape(s.modelNumber), model);
    // The version is the constant serverHeader() also uses, so the description and the header
    // report the same one.
    out += QStringLiteral("    <softwareVersion>%1</softwareVersion>\n"
                          "    <swGen>2</swGen>\n"
                          "    <hardwareVersion>1.24.1.19-1.2</hardwareVersion>\n"
                          "    <serialNum>%2:9</serialNum>\n"
                          "    <MACAddress>%3</MACAddress>\n"
                          "    <UDN>uuid:%4</UDN>\n")
               .arg(softwareVersion, serial, mac, escape(s.id));
    out += QStringLiteral("    <minCompatibleVersion>84.0-00000</minCompatibleVersion>\n"
                          "    <legacyCompatibleVersion>58.0-00000</legacyCompatibleVersion>\n"
                          "    <apiVersion>1.46.0</apiVersion>\n"
                          "    <minApiVersion>1.1.0</minApiVersion>\n"
                          "    <displayVersion>17.0</displayVersion>\n");
    out += QStringLiteral("    <roomName>%1</roomName>\n    <displayName>%2</displayName>\n")
               .arg(escape(s.name), model);
    out += QStringLiteral("    <SSLPort>1443</SSLPort>\n    <securehhSSLPort>1843</securehhSSLPort>\n"
                          "    <serviceList>\n");
    out += service(QStringLiteral("AlarmClock"), QStringLiteral("/AlarmClock"));
    out += service(QStringLiteral("MusicServices"), QStringLiteral("/MusicServices"));
    out += service(QStringLiteral("DeviceProperties"), QStringLiteral("/DeviceProperties"));
    out += service(QStringLiteral("SystemProperties"), QStringLiteral("/SystemProperties"));
    out += service(QStringLiteral("ZoneGroupTopology"), QStringLiteral("/ZoneGroupTopology"));
    out += service(QStringLiteral("GroupManagement"), QStringLiteral("/GroupManagement"));
    out += QStringLiteral("    </serviceList>\n    <deviceList>\n      <device>\n"
                          "        <deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>\n");
    out += QStringLiteral("        <friendlyName>%1 - %2 Media Server</friendlyName>\n").arg(s.ip, model);
    out += QStringLiteral("        <manufacturer>Sonos, Inc.</manufacturer>\n"
                          "        <UDN>uuid:%1_MS</UDN>\n        <serviceList>\n")
               .arg(escape(s.id));
    // ConnectionManager is listed here and again under the renderer. The service type is the same,
    // so the path is what separates the two.
    out += service(QStringLiteral("ContentDirectory"), QStringLiteral("/MediaServer/ContentDirectory"));
    out += service(QStringLiteral("ConnectionManager"), QStringLiteral("/MediaServer/ConnectionManager"));
    out += QStringLiteral("        </serviceList>\n      </device>\n      <device>\n"
                          "        <deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>\n");
    out += QStringLiteral("        <friendlyName>%1 - %2 Media Renderer</friendlyName>\n").arg(escape(s.name), model);
    out += QStringLiteral("        <manufacturer>Sonos, Inc.</manufacturer>\n"
                          "        <UDN>uuid:%1_MR</UDN>\n        <serviceList>\n")
               .arg(escape(s.id));
    out += service(QStringLiteral("RenderingControl"), QStringLiteral("/MediaRenderer/RenderingControl"));
    out += service(QStringLiteral("ConnectionManager"), QStringLiteral("/MediaRenderer/ConnectionManager"));
    out += service(QStringLiteral("AVTransport"), QStringLiteral("/MediaRenderer/AVTransport"));
    out += service(QStringLiteral("Queue"), QStringLiteral("/MediaRenderer/Queue"));
    out += service(QStringLiteral("GroupRenderingControl"), QStringLiteral("/MediaRenderer/GroupRenderingControl"));
    out += QStringLiteral("        </serviceList>\n      </device>\n    </deviceList>\n  </device>\n</root>\n");
    return out.toUtf8();
}

namespace {

// The CRC-32 that PNG uses, worked out bit by bit without a table; the inputs here are small.
// png() also uses it to turn a seed into a colour.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        // The cast keeps a byte such as 0x89 from being sign-extended where char is signed, which
        // would flip the upper 24 bits as well.
        crc ^= static_cast<quint8>(byte);
        // Subtracting the low bit from 0 gives a mask of all zeros or all ones, so the polynomial
        // is applied only when the bit shifted out is 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its integers with the most significant byte first, whatever the host's order: 16
// becomes 00 00 00 10.
QByteArray bigEndian(quint32 value)
{
    QByteArray out(4, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
    return out;
}

// The length counts the data alone, while the checksum covers type and data. IEND has no data, so
// its length is 0.
QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    return bigEndian(static_cast<quint32>(data.size())) + type + data + bigEndian(crc32(type + data));
}

} // namespace

QByteArray png(const QString &seed)
{
    constexpr int side = 16;
    // Depends on the seed alone, so the same seed gives the same picture on every call.
    const quint32 colour = crc32(seed.toUtf8());
    QByteArray rows;
    // Each row is one filter byte plus 16 pixels of 3 bytes, 49 in all, which makes 784 bytes
    // before compression.
    for (int y = 0; y < side; ++y) {
        rows += '\0'; // no filter
        for (int x = 0; x < side; ++x) {
            // Uses the low 24 bits, high byte first: 0x12345678 gives the pixel 34 56 78. The top
            // byte is cut off by the cast.
            rows += static_cast<char>(colour >> 16);
            rows += static_cast<char>(colour >> 8);
            rows += static_cast<char>(colour);
        }
    }
    // The explicit 5 is needed because the literal contains zero bytes, at which a constructor
    // without a length would stop. With the two 4-byte sides this makes the 13 bytes an IHDR must
    // have.
    const QByteArray header = bigEndian(side) + bigEndian(side) + QByteArray("\x08\x02\x00\x00\x00", 5);
    // qCompress writes a zlib stream after a four-byte length of its own.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", qCompress(rows).mid(4))
        + chunk("IEND", {});
}

} // namespace SoapXml
