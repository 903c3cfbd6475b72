// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated household itself: commands change what the next read reports, faults answer
// as configured, requests are recorded, answers have the real speakers' shape, SSDP replies.
#include <SonosSim/Household.h>

#include "VirtualClock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QUrl>
#include <QXmlStreamReader>

using SonosSim::Fault;
using SonosSim::FaultKind;

namespace {

// Third octets of this test: 127.0.50 in-process, 127.0.51 for the process, 127.0.52 for SSDP.
const QString subnet = u"127.0.50"_qs;

// These ids have to match the ones in probe.json. Tests reach speakers by the last octet of the
// address instead: 1 is tvRoom, 3 is kitchen and 7 is bedroom.
const QString tvRoom = u"RINCON_5CAAFD0A000101400"_qs;
const QString kitchen = u"RINCON_5CAAFD0A000301400"_qs;
// An invisible member: it is listed right after kitchen but is passed over when the group needs a
// new coordinator.
const QString kitchenPair = u"RINCON_5CAAFD0A000401400"_qs;
const QString dining = u"RINCON_5CAAFD0A000501400"_qs;
const QString office = u"RINCON_5CAAFD0A000601400"_qs;
const QString bedroom = u"RINCON_5CAAFD0A000701400"_qs;

const QString rc = u"RenderingControl"_qs;
const QString av = u"AVTransport"_qs;
const QString zgt = u"ZoneGroupTopology"_qs;
// Volume and mute calls name a channel as well as the instance; the transport and equaliser calls
// below send the instance alone.
const QString master = u"<InstanceID>0</InstanceID><Channel>Master</Channel>"_qs;
const QString instance = u"<InstanceID>0</InstanceID>"_qs;

// SONOS_SIM_HOUSEHOLDS is a string literal set by the build, so the compiler joins it with the
// slash.
QString household(const QString &name)
{
    return QStringLiteral(SONOS_SIM_HOUSEHOLDS "/") + name;
}

QString controlPath(const QString &service)
{
    // The topology service sits at the root of the device; the other services used here sit below
    // /MediaRenderer.
    if (service == u"ZoneGroupTopology") return u"/ZoneGroupTopology/Control"_qs;
    return u"/MediaRenderer/" + service + u"/Control";
}

// A request as a controller writes it.
QByteArray envelope(const QString &service, const QString &action, const QString &args)
{
    // args goes in as it is, without escaping, so callers must pass finished XML elements.
    // requestsAreRecorded compares the recorded body with this text byte for byte.
    return (u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<s:Envelope "
            u"xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\n  <s:Body>\n    <u:"
        + action + u" xmlns:u=\"urn:schemas-upnp-org:service:" + service + u":1\">\n      " + args + u"\n    </u:"
        + action + u">\n  </s:Body>\n</s:Envelope>")
        .toUtf8();
}

// Copies of what the tests look at, so that they stay usable after the network reply itself is
// deleted.
struct Reply {
    // Stays 0 when no HTTP answer arrived, as the drop and refuse rows expect.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    // -1 means the answer had no Content-Length, which keeps it apart from a length of 0.
    qint64 contentLength = -1;
    QByteArray connectionHeader;
};

// Text of the first element with this local name; null when there is none.
QString valueOf(const QByteArray &xml, QStringView name)
{
    QXmlStreamReader reader(xml);
    // With namespace processing off, prefixes stay part of the name and need no declaration, so
    // fragments of an envelope can be read too.
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            const QStringView q = reader.qualifiedName();
            // Accepts the bare name or any prefix before it. The colon is part of the comparison,
            // so looking for Volume does not stop at CurrentVolume.
            if (q == name || q.endsWith(QString(u':' + name.toString())))
                return reader.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    // Also reached when the XML is broken before the element, since atEnd() turns true on an
    // error.
    return {};
}

QString capturesDir()
{
    // The environment variable overrides the directory fixed by the build; set but empty counts as
    // unset.
    const QByteArray env = qgetenv("SONOS_CAPTURES_DIR");
    return env.isEmpty() ? QStringLiteral(HALVANE_CAPTURES_DIR) : QString::fromLocal8Bit(env);
}

} // namespace

// Lets a Fault travel through QVariant as a column of a test table. The macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(Fault)

class TestSonosSim : public QObject {
    Q_OBJECT

    SonosSim::Household *m_household = nullptr;
    // Made anew for each test, so no open connection carries over from the one before.
    QNetworkAccessManager *m_nam = nullptr;

    QString ip(int octet) const { return subnet + u'.' + QString::number(octet); }

    // Runs the event loop until the reply finishes or timeoutMs has passed, then copies out what
    // there is. A timeout is not reported by itself; the caller sees it in the missing status or
    // body.
    Reply send(QNetworkRequest request, const QByteArray &body, bool post, int timeoutMs = 5000)
    {
        QNetworkReply *reply = post ? m_nam->post(request, body) : m_nam->get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // A reply that had already finished would not signal again, and waiting for it would use
        // up the whole time limit.
        if (!reply->isFinished()) finished.wait(timeoutMs);
        Reply r;
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.error = reply->error();
        // A reply that failed may not be open for reading, and then the body is left empty.
        r.body = reply->isOpen() ? reply->readAll() : QByteArray();
        r.contentLength = reply->header(QNetworkRequest::ContentLengthHeader).isValid()
            ? reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()
            : -1;
        r.connectionHeader = reply->rawHeader("Connection");
        // Deletion is left to the event loop; r holds copies, so nothing in it depends on the
        // reply.
        reply->deleteLater();
        return r;
    }

    // Builds one SOAP command for the speaker at this last octet. An empty connection leaves the
    // header to Qt, and a transfer timeout of 0 sets none, so only the wait in send() limits the
    // call.
    Reply call(int octet, const QString &service, const QString &action, const QString &args,
        const QByteArray &connection = {}, int transferTimeoutMs = 0)
    {
        QNetworkRequest request(QUrl(u"http://" + ip(octet) + u":1400" + controlPath(service)));
        request.setRawHeader("Content-Type", "text/xml; charset=\"utf-8\"");
        // The quotation marks are part of the header value, and the part after # names the action,
        // for example "urn:schemas-upnp-org:service:RenderingControl:1#GetVolume".
        request.setRawHeader(
            "SOAPACTION", (u"\"urn:schemas-upnp-org:service:" + service + u":1#" + action + u'"').toUtf8());
        if (!connection.isEmpty()) request.setRawHeader("Connection", connection);
        if (transferTimeoutMs > 0) request.setTransferTimeout(transferTimeoutMs);
        return send(request, envelope(service, action, args), true);
    }

    // Replaces the running household: stop, read the file, set address range and topology form,
    // start. A failed QVERIFY2 leaves only this helper, not the test that called it.
    void load(const QString &file, SonosSim::TopologyForm form = SonosSim::TopologyForm::wrapped)
    {
        QString error;
        // init() calls this on a household that was never started, topologyForms() on a running
        // one, so stop() has to cope with both.
        m_household->stop();
        QVERIFY2(m_household->loadFile(household(file), &error), qPrintable(error));
        // Set before start(), because the speakers listen on the addresses it decides.
        m_household->setSubnet(subnet);
        m_household->setTopologyForm(form);
        QVERIFY2(m_household->start(&error), qPrintable(error));
    }

private Q_SLOTS:
    // Qt Test calls this before each test and each table row, so a command or fault from one row
    // cannot change what the next one reads.
    void init()
    {
        m_household = new SonosSim::Household(this);
        m_nam = new QNetworkAccessManager(this);
        load(u"probe.json"_qs);
    }

    void cleanup()
    {
        // Both have this object as parent, which lives for the whole run, so they are deleted by
        // hand. The client goes first, while the speakers it is connected to still exist.
        delete m_nam;
        delete m_household;
    }

    // Each row is a command, the read that should notice it, and the value before and after. The
    // values before come from probe.json, so an edit to that file can break rows here.
    void commandChangesNextRead_data()
    {
        QTest::addColumn<int>("octet");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("args");
        QTest::addColumn<int>("readOctet");
        QTest::addColumn<QString>("readAction");
        QTest::addColumn<QString>("readArgs");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");

        // The same selector serves the write and the read, so both address the same equaliser
        // setting.
        const QString night = instance + u"<EQType>NightMode</EQType>";
        const QString dialog = instance + u"<EQType>DialogLevel</EQType>";
        QTest::newRow("volume") << 3 << rc << u"SetVolume"_qs << master + u"<DesiredVolume>55</DesiredVolume>" << 3
                                << u"GetVolume"_qs << master << u"CurrentVolume"_qs << u"25"_qs << u"55"_qs;
        QTest::newRow("mute") << 3 << rc << u"SetMute"_qs << master + u"<DesiredMute>1</DesiredMute>" << 3
                              << u"GetMute"_qs << master << u"CurrentMute"_qs << u"0"_qs << u"1"_qs;
        QTest::newRow("night sound") << 1 << rc << u"SetEQ"_qs << night + u"<DesiredValue>0</DesiredValue>" << 1
                                     << u"GetEQ"_qs << night << u"CurrentValue"_qs << u"1"_qs << u"0"_qs;
        QTest::newRow("speech") << 1 << rc << u"SetEQ"_qs << dialog + u"<DesiredValue>1</DesiredValue>" << 1
                                << u"GetEQ"_qs << dialog << u"CurrentValue"_qs << u"0"_qs << u"1"_qs;
        QTest::newRow("pause") << 3 << av << u"Pause"_qs << instance << 3 << u"GetTransportInfo"_qs << instance
                               << u"CurrentTransportState"_qs << u"PLAYING"_qs << u"PAUSED_PLAYBACK"_qs;
        QTest::newRow("play radio") << 6 << av << u"Play"_qs << instance + u"<Speed>1</Speed>" << 6
                                    << u"GetTransportInfo"_qs << instance << u"CurrentTransportState"_qs
                                    << u"PAUSED_PLAYBACK"_qs << u"PLAYING"_qs;
        // The command answers with no track, so the change is looked for in the position read: the
        // queue moves from its first file to its second.
        QTest::newRow("next") << 3 << av << u"Next"_qs << instance << 3 << u"GetPositionInfo"_qs << instance
                              << u"TrackURI"_qs << u"x-file-cifs://nas/Music/Loopback/01%20Morning%20Light.mp3"_qs
                              << u"x-file-cifs://nas/Music/Loopback/02%20Port%201400.mp3"_qs;
        // Joining is done by giving a speaker a URI of x-rincon: followed by the id of the speaker
        // to follow.
        const QString join
            = instance + u"<CurrentURI>x-rincon:" + kitchen + u"</CurrentURI><CurrentURIMetaData></CurrentURIMetaData>";
        QTest::newRow("join sets the member's URI")
            << 7 << av << u"SetAVTransportURI"_qs << join << 7 << u"GetMediaInfo"_qs << instance << u"CurrentURI"_qs
            << u"x-rincon-queue:" + bedroom + u"#0" << u"x-rincon:" + kitchen;
        // Bedroom is stopped on its own. Once it follows Kitchen, the same question to Bedroom is
        // answered with Kitchen's state.
        QTest::newRow("a member reports its group's playback")
            << 7 << av << u"SetAVTransportURI"_qs << join << 7 << u"GetTransportInfo"_qs << instance
            << u"CurrentTransportState"_qs << u"STOPPED"_qs << u"PLAYING"_qs;
        // The reverse case: the speaker reads as playing only through its group, and alone it is
        // stopped.
        QTest::newRow("ungroup") << 5 << av << u"BecomeCoordinatorOfStandaloneGroup"_qs << instance << 5
                                 << u"GetTransportInfo"_qs << instance << u"CurrentTransportState"_qs << u"PLAYING"_qs
                                 << u"STOPPED"_qs;
    }
    void commandChangesNextRead()
    {
        QFETCH(int, octet);
        QFETCH(QString, service);
        QFETCH(QString, action);
        QFETCH(QString, args);
        QFETCH(int, readOctet);
        QFETCH(QString, readAction);
        QFETCH(QString, readArgs);
        QFETCH(QString, element);
        QFETCH(QString, before);
        QFETCH(QString, after);

        // The read's service follows from its name: GetTransportInfo, GetPositionInfo and
        // GetMediaInfo go to AVTransport, GetVolume, GetMute and GetEQ to RenderingControl. A new
        // row whose read breaks this pattern would ask the wrong service.
        const QString readService = readAction.endsWith(u"Info") ? av : rc;
        // Without this first read, a value that was already the wanted one would pass as a change.
        QCOMPARE(valueOf(call(readOctet, readService, readAction, readArgs).body, element), before);
        const Reply command = call(octet, service, action, args);
        QCOMPARE(command.status, 200);
        QVERIFY(command.body.contains((u"<u:" + action + u"Response").toUtf8()));
        QCOMPARE(valueOf(call(readOctet, readService, readAction, readArgs).body, element), after);
    }

    void groupingMovesGroupsAndHandsOver()
    {
        // Bedroom joins Kitchen's group; then Kitchen, the coordinator, leaves it.
        QCOMPARE(call(7, av, u"SetAVTransportURI"_qs,
                     instance + u"<CurrentURI>x-rincon:" + dining
                         + u"</CurrentURI><CurrentURIMetaData></CurrentURIMetaData>")
                     .status,
            200);
        // The URI named Dining, which is a member and not the coordinator. Bedroom still lands in
        // the whole group, at its end.
        QCOMPARE(m_household->groupOf(bedroom)->memberIDs, (QStringList { kitchen, kitchenPair, dining, bedroom }));
        const Reply left = call(3, av, u"BecomeCoordinatorOfStandaloneGroup"_qs, instance);
        QCOMPARE(valueOf(left.body, u"DelegatedGroupCoordinatorID"), dining); // first visible member
        QCOMPARE(m_household->coordinatorOf(bedroom), dining);
        // The music goes on: the new coordinator takes over the playing state.
        QCOMPARE(m_household->speaker(dining)->transportState, u"PLAYING"_qs);
        // Only Kitchen leaves; its invisible partner stays with the others.
        QCOMPARE(m_household->groupOf(kitchen)->memberIDs, QStringList { kitchen });

        // Another speaker's topology read shows the same.
        const QByteArray inner = valueOf(call(6, zgt, u"GetZoneGroupState"_qs, {}).body, u"ZoneGroupState").toUtf8();
        // valueOf() has already undone the escaping, so the text inside the answer can be parsed
        // as a document of its own.
        QXmlStreamReader xml(inner);
        QString coordinatorOfBedroom;
        QString currentCoordinator;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            // Members are nested in their group, so the coordinator seen last is the one of the
            // group a member belongs to.
            if (xml.name() == u"ZoneGroup")
                currentCoordinator = xml.attributes().value(QLatin1String("Coordinator")).toString();
            if (xml.name() == u"ZoneGroupMember" && xml.attributes().value(QLatin1String("UUID")) == bedroom)
                coordinatorOfBedroom = currentCoordinator;
        }
        // The loop also ends on a parse error, so a broken document has to be ruled out before the
        // result counts.
        QVERIFY(!xml.hasError());
        QCOMPARE(coordinatorOfBedroom, dining);
    }

    // The codes tell the reasons apart: 401 for an action the service lacks, 402 for an argument
    // it cannot accept, 701 for a command that does not fit the current playback, 800 for a member
    // that is not the coordinator.
    void refusedCommands_data()
    {
        QTest::addColumn<int>("octet");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("next on the TV input") << 1 << av << u"Next"_qs << instance << 701;
        QTest::newRow("play on an idle room") << 7 << av << u"Play"_qs << instance + u"<Speed>1</Speed>" << 701;
        QTest::newRow("play on a group member") << 5 << av << u"Play"_qs << instance + u"<Speed>1</Speed>" << 800;
        // One above the top of the range: the command is refused, not clamped to 100.
        QTest::newRow("volume out of range")
            << 3 << rc << u"SetVolume"_qs << master + u"<DesiredVolume>101</DesiredVolume>" << 402;
        QTest::newRow("night sound without a soundbar")
            << 6 << rc << u"GetEQ"_qs << instance + u"<EQType>NightMode</EQType>" << 402;
        QTest::newRow("unknown action") << 3 << rc << u"SetLoudness"_qs << master << 401;
        QTest::newRow("join an unknown speaker")
            << 7 << av << u"SetAVTransportURI"_qs
            << instance + u"<CurrentURI>x-rincon:RINCON_NOPE</CurrentURI><CurrentURIMetaData></CurrentURIMetaData>"
            << 402;
    }
    void refusedCommands()
    {
        QFETCH(int, octet);
        QFETCH(QString, service);
        QFETCH(QString, action);
        QFETCH(QString, args);
        QFETCH(int, code);
        // Taken before the command and compared at the end: a refused command must leave the
        // groups as they were.
        const auto before = m_household->groups();
        const Reply r = call(octet, service, action, args);
        // A refusal is an HTTP 500 whose body is a SOAP fault; the UPnP code is found inside it.
        QCOMPARE(r.status, 500);
        QCOMPARE(valueOf(r.body, u"faultstring"), u"UPnPError"_qs);
        QCOMPARE(valueOf(r.body, u"errorCode"), QString::number(code));
        QCOMPARE(m_household->groups(), before);
    }

    void faultAnswersAsConfigured_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::addColumn<QByteArray>("contains");
        // How many times the household sees the request, which can differ from the one call the
        // test makes.
        QTest::addColumn<int>("recorded");

        using E = QNetworkReply::NetworkError;
        QTest::newRow("SOAP fault") << Fault::soap(714) << 500 << E::InternalServerError
                                    << QByteArray("<errorCode>714</errorCode>") << 1;
        // An empty text is contained in any body, so these rows check only the status and the
        // error.
        QTest::newRow("403") << Fault::of(FaultKind::forbidden) << 403 << E::ContentAccessDenied << QByteArray() << 1;
        QTest::newRow("204") << Fault::reply(204) << 204 << E::NoError << QByteArray() << 1;
        QTest::newRow("404 with a body") << Fault::reply(404, "gone") << 404 << E::ContentNotFoundError
                                         << QByteArray("gone") << 1;
        // The answer still holds the volume element; what is wrong with it is bytes that are not
        // UTF-8, checked further down.
        QTest::newRow("garbage") << Fault::of(FaultKind::garbage) << 200 << E::NoError
                                 << QByteArray("<CurrentVolume>25</CurrentVolume>") << 1;
        QTest::newRow("oversize") << Fault::of(FaultKind::oversize) << 200 << E::NoError
                                  << QByteArray("<CurrentVolume>25</CurrentVolume>") << 1;
        // The count is the number of entity references. Each stands for 4000 characters, so 3
        // references would expand to 12000 characters in front of the 25.
        QTest::newRow("doctype") << Fault::hostile(FaultKind::doctype, 3) << 200 << E::NoError
                                 << QByteArray("<CurrentVolume>&e;&e;&e;25</CurrentVolume>") << 1;
        // Here the count is the number of extra attributes, numbered from a0; in the next row it
        // is the number of empty child elements.
        QTest::newRow("many attributes") << Fault::hostile(FaultKind::manyAttributes, 2) << 200 << E::NoError
                                         << QByteArray("<CurrentVolume a0=\"\" a1=\"\">25</CurrentVolume>") << 1;
        QTest::newRow("many elements") << Fault::hostile(FaultKind::manyElements, 2) << 200 << E::NoError
                                       << QByteArray("<CurrentVolume><x/><x/>25</CurrentVolume>") << 1;
        // The status line arrives whole, so the status is 200, but the connection closes before
        // the announced length is reached.
        QTest::newRow("truncated") << Fault::of(FaultKind::truncated) << 200 << E::RemoteHostClosedError << QByteArray()
                                   << 1;
        // Qt sends a request once more when the connection closes before any answer.
        QTest::newRow("drop") << Fault::of(FaultKind::drop) << 0 << E::RemoteHostClosedError << QByteArray() << 2;
        // The connection is turned away before any request can be sent, so nothing is recorded.
        QTest::newRow("refuse") << Fault::of(FaultKind::refuse) << 0 << E::ConnectionRefusedError << QByteArray() << 0;
    }
    void faultAnswersAsConfigured()
    {
        QFETCH(Fault, fault);
        QFETCH(int, status);
        QFETCH(QNetworkReply::NetworkError, error);
        QFETCH(QByteArray, contains);
        QFETCH(int, recorded);

        // No action is named, so the fault holds for whatever Kitchen is asked.
        m_household->setFault(kitchen, fault);
        const Reply r = call(3, rc, u"GetVolume"_qs, master);
        QCOMPARE(r.status, status);
        QCOMPARE(r.error, error);
        QVERIFY2(r.body.contains(contains), r.body.left(300).constData());
        const bool utf8 = [&] {
            // The decoder does its work only when the result is turned into a QString, so text is
            // needed although nothing reads it; hasError() would otherwise have nothing to report.
            // An empty body decodes without error, which suits the rows without an answer.
            QStringDecoder decoder(QStringDecoder::Utf8);
            [[maybe_unused]] const QString text = decoder(r.body);
            return !decoder.hasError();
        }();
        QCOMPARE(utf8, fault.kind != FaultKind::garbage);
        if (fault.kind == FaultKind::oversize) {
            // More than 8388608 bytes. The next two checks show that the answer is large but
            // complete: the length matches the header and the envelope is closed.
            QVERIFY(r.body.size() > 8 * 1024 * 1024);
            QCOMPARE(r.body.size(), r.contentLength);
            QVERIFY(r.body.endsWith("</s:Envelope>"));
        }
        if (fault.kind == FaultKind::truncated) QVERIFY(r.contentLength > r.body.size());
        if (fault.kind == FaultKind::doctype) {
            // The entity is rebuilt here with its 4000 characters, so the body has to begin with
            // exactly this declaration and go straight on to the envelope.
            const QByteArray declaration
                = QByteArray("<!DOCTYPE s:Envelope [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>");
            QVERIFY(r.body.startsWith(QByteArray(declaration + "<s:Envelope")));
        }
        // Counted before the next call, which would add a GetVolume of its own.
        QCOMPARE(m_household->requests(u"GetVolume"_qs).size(), recorded);

        m_household->clearFaults();
        // The same read works again at once, so clearing a fault also brings back a speaker that
        // refused connections.
        QCOMPARE(valueOf(call(3, rc, u"GetVolume"_qs, master).body, u"CurrentVolume"), u"25"_qs);
    }

    void noAnswerKeepsTheRequestOpen()
    {
        m_household->setFault(kitchen, u"GetVolume"_qs, Fault::of(FaultKind::noAnswer));
        QSignalSpy handled(m_household, &SonosSim::Household::requestHandled);
        // The 100 ms limit is far below the 5000 ms that send() waits, so Qt cancels the request
        // and the error is a definite one.
        const Reply r = call(3, rc, u"GetVolume"_qs, master, {}, 100);
        QCOMPARE(r.error, QNetworkReply::OperationCanceledError); // our own time limit ended it
        // The signal also comes for a request that is deliberately left without an answer.
        QCOMPARE(handled.size(), 1);
        QCOMPARE(m_household->requests(u"GetVolume"_qs).size(), 1);
        QCOMPARE(call(3, rc, u"GetMute"_qs, master).status, 200); // other actions still answer
    }

    void latencyRunsOnTheInjectedClock()
    {
        VirtualClock clock;
        // From here on the delay runs on this clock, so the test decides when a second has passed
        // and does not have to wait for one.
        m_household->setClock(&clock);
        m_household->setLatency(kitchen, std::chrono::milliseconds(1000));
        QSignalSpy received(m_household, &SonosSim::Household::requestReceived);
        QSignalSpy handled(m_household, &SonosSim::Household::requestHandled);
        QNetworkRequest request(QUrl(u"http://" + ip(3) + u":1400/MediaRenderer/RenderingControl/Control"));
        request.setRawHeader("Content-Type", "text/xml; charset=\"utf-8\"");
        request.setRawHeader("SOAPACTION", "\"urn:schemas-upnp-org:service:RenderingControl:1#GetVolume\"");
        // Posted directly and not through call(), which would block until the answer, while this
        // test has to move the clock in between.
        QNetworkReply *reply = m_nam->post(request, envelope(rc, u"GetVolume"_qs, master));
        // The clock may move only after the request has arrived; time that passes earlier would
        // not count towards its delay.
        QVERIFY(received.wait(5000));
        // 999 of 1000 ms: the answer must still be held back, and the event loop gets a chance to
        // show otherwise.
        clock.advance(std::chrono::milliseconds(999));
        QCoreApplication::processEvents();
        QCOMPARE(handled.size(), 0);
        // The last millisecond completes the delay. The count is checked without running the event
        // loop, so the request has to be handled inside advance().
        clock.advance(std::chrono::milliseconds(1));
        QCOMPARE(handled.size(), 1);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // The answer still has to cross the socket, which takes real time and a running event
        // loop.
        QVERIFY(reply->isFinished() || finished.wait(5000));
        QCOMPARE(valueOf(reply->readAll(), u"CurrentVolume"), u"25"_qs);
        delete reply;
    }

    void faultForOneActionAndSomeTimes()
    {
        // The second number is how many requests the fault lasts for. With 1, the first GetVolume
        // gets the fault and the second is answered normally; other actions and other speakers are
        // untouched.
        m_household->setFault(kitchen, u"GetVolume"_qs, Fault::soap(501, 1));
        QCOMPARE(call(3, rc, u"GetMute"_qs, master).status, 200);
        QCOMPARE(call(3, rc, u"GetVolume"_qs, master).status, 500);
        QCOMPARE(call(3, rc, u"GetVolume"_qs, master).status, 200);
        QCOMPARE(call(5, rc, u"GetVolume"_qs, master).status, 200);
    }

    void requestsAreRecorded()
    {
        QTemporaryDir dir;
        QVERIFY(m_household->setLogFile(dir.filePath(u"requests.jsonl"_qs)));
        QSignalSpy received(m_household, &SonosSim::Household::requestReceived);
        QCOMPARE(call(3, rc, u"GetVolume"_qs, master).status, 200);
        // Asks the speaker to close after this answer, so that the third request needs a new
        // connection.
        QCOMPARE(call(3, rc, u"GetMute"_qs, master, "close").connectionHeader, QByteArray("close"));
        QCOMPARE(call(3, rc, u"GetVolume"_qs, master).status, 200);

        const QList<SonosSim::RecordedRequest> all = m_household->requests();
        QCOMPARE(all.size(), 3);
        QCOMPARE(received.size(), 3);
        // Refers into the list held by all, which must outlive it.
        const SonosSim::RecordedRequest &first = all.first();
        QCOMPARE(first.speakerID, kitchen);
        QCOMPARE(first.speakerIP, ip(3));
        QCOMPARE(first.method, QByteArray("POST"));
        QCOMPARE(first.path, QByteArray("/MediaRenderer/RenderingControl/Control"));
        // Header names are looked up without regard to case: the request was sent with SOAPACTION.
        QCOMPARE(
            first.header("soapaction"), QByteArray("\"urn:schemas-upnp-org:service:RenderingControl:1#GetVolume\""));
        QCOMPARE(first.header("Content-Type"), QByteArray("text/xml; charset=\"utf-8\""));
        QCOMPARE(first.body, envelope(rc, u"GetVolume"_qs, master));
        QCOMPARE(first.service, rc);
        QCOMPARE(first.action, u"GetVolume"_qs);
        QCOMPARE(all[1].connection, first.connection); // kept alive
        QVERIFY(all[2].connection != first.connection); // "Connection: close" was honoured
        // Sequence numbers rise strictly in the order of arrival, across connections too.
        QVERIFY(all[0].sequence < all[1].sequence && all[1].sequence < all[2].sequence);

        m_household->setLogFile({});
        QFile log(dir.filePath(u"requests.jsonl"_qs));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log has one JSON object per line. Trimming drops the last newline, which would
        // otherwise add an empty fourth entry.
        const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        // The second line belongs to the second request, GetMute, so the file keeps the order of
        // arrival.
        const QJsonObject line = QJsonDocument::fromJson(lines[1]).object();
        QCOMPARE(line.value(QLatin1String("action")).toString(), u"GetMute"_qs);
        QCOMPARE(line.value(QLatin1String("body")).toString().toUtf8(), envelope(rc, u"GetMute"_qs, master));

        m_household->clearRequests();
        QVERIFY(m_household->requests().isEmpty());
    }

    // Each row asks a question whose answer was also captured from a speaker, and the two are
    // compared byte for byte, whitespace included.
    void answersHaveTheCapturedShape_data()
    {
        QTest::addColumn<QString>("capture");
        QTest::addColumn<int>("octet");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("args");
        QTest::addColumn<int>("status");
        QTest::newRow("volume") << u"volume-14-envelope-s1-fw63-zps1.xml"_qs << 7 << rc << u"GetVolume"_qs << master
                                << 200;
        QTest::newRow("transport") << u"transportinfo-playing-envelope.xml"_qs << 3 << av << u"GetTransportInfo"_qs
                                   << instance << 200;
        QTest::newRow("equaliser") << u"eq-dialoglevel-0-envelope.xml"_qs << 1 << rc << u"GetEQ"_qs
                                   << instance + u"<EQType>DialogLevel</EQType>" << 200;
        QTest::newRow("fault") << u"fault-701-http500-s1-fw62-zps9.xml"_qs << 1 << av << u"Next"_qs << instance << 500;
    }
    void answersHaveTheCapturedShape()
    {
        QFETCH(QString, capture);
        QFETCH(int, octet);
        QFETCH(QString, service);
        QFETCH(QString, action);
        QFETCH(QString, args);
        QFETCH(int, status);
        QFile file(capturesDir() + u'/' + capture);
        // A missing capture skips the row instead of failing it, so the suite also runs where the
        // files are not at hand.
        if (!file.open(QIODevice::ReadOnly)) QSKIP("The speaker captures are not available.");
        // Set directly on the model, without a command, to match the volume in the capture. The
        // other rows do not read it.
        m_household->speaker(bedroom)->volume = 14;
        const Reply r = call(octet, service, action, args);
        QCOMPARE(r.status, status);
        QCOMPARE(r.body, file.readAll());
    }

    void topologyForms_data()
    {
        QTest::addColumn<SonosSim::TopologyForm>("form");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("wrapped") << SonosSim::TopologyForm::wrapped << u"<ZoneGroupState><ZoneGroups><ZoneGroup "_qs
                                 << u"</ZoneGroups><VanishedDevices></VanishedDevices></ZoneGroupState>"_qs;
        // The bare form leaves out the outer element and the list of vanished devices.
        QTest::newRow("bare") << SonosSim::TopologyForm::bare << u"<ZoneGroups><ZoneGroup "_qs << u"</ZoneGroups>"_qs;
    }
    void topologyForms()
    {
        QFETCH(SonosSim::TopologyForm, form);
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        // init() has already started the household in the default form, so it is loaded again with
        // the form of this row.
        load(u"probe.json"_qs, form);
        const Reply r = call(6, zgt, u"GetZoneGroupState"_qs, {});
        QVERIFY(r.body.contains("<ZoneGroupState>&lt;")); // escaped text, not markup
        const QString inner = valueOf(r.body, u"ZoneGroupState");
        QVERIFY2(inner.startsWith(prefix) && inner.endsWith(suffix), qPrintable(inner.left(80)));
        QXmlStreamReader xml(inner);
        int groups = 0, invisible = 0, satellites = 0;
        QString tvMap;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            const auto a = xml.attributes();
            // Each comparison adds 0 or 1, so one pass over the document counts all three kinds.
            groups += xml.name() == u"ZoneGroup";
            satellites += xml.name() == u"Satellite";
            invisible += xml.name() == u"ZoneGroupMember" && a.value(QLatin1String("Invisible")) == u"1";
            // The location has to carry the address in this test's range, as that is where a
            // controller would fetch the description.
            if (xml.name() == u"ZoneGroupMember" && a.value(QLatin1String("UUID")) == tvRoom) {
                tvMap = a.value(QLatin1String("HTSatChanMapSet")).toString();
                QCOMPARE(a.value(QLatin1String("Location")).toString(),
                    QString(u"http://" + ip(1) + u":1400/xml/device_description.xml"));
            }
        }
        QVERIFY(!xml.hasError());
        QCOMPARE(groups, 4);
        QCOMPARE(invisible, 1);
        QCOMPARE(satellites, 1);
        // tvMap is filled only when the TV room is met, so this also proves that the check of its
        // location ran.
        QVERIFY(tvMap.contains(u":SW"));
    }

    void deviceDescription()
    {
        QNetworkRequest request(QUrl(u"http://" + ip(1) + u":1400/xml/device_description.xml"));
        // A plain GET; the body argument is not used for it.
        const Reply r = send(request, {}, false);
        QCOMPARE(r.status, 200);
        QCOMPARE(valueOf(r.body, u"UDN"), u"uuid:" + tvRoom);
        QCOMPARE(valueOf(r.body, u"roomName"), u"Living Room"_qs);
        QVERIFY(r.body.contains("<controlURL>/MediaRenderer/AVTransport/Control</controlURL>"));
        // There is no SOAP action in this request, so the record carries a name for it instead.
        QCOMPARE(m_household->requests().constLast().action, u"DeviceDescription"_qs);
    }

    void generatedHouseholds_data()
    {
        QTest::addColumn<int>("speakers");
        // A lower bound, not an exact number, so the generator may split the rooms further.
        QTest::addColumn<int>("minGroups");
        QTest::newRow("4") << 4 << 3;
        QTest::newRow("16") << 16 << 6;
        QTest::newRow("32") << 32 << 12;
    }
    void generatedHouseholds()
    {
        QFETCH(int, speakers);
        QFETCH(int, minGroups);
        // Loaded but never started, so it opens no sockets and can use the same address range as
        // the household from init().
        SonosSim::Household h;
        QString error;
        // The generated data goes through the same loader as a file, so it has to meet the
        // loader's checks.
        QVERIFY2(h.loadJson(QJsonDocument(SonosSim::Household::generate(speakers, subnet)).toJson(), &error),
            qPrintable(error));
        int visible = 0;
        for (const QString &id : h.speakerIDs()) {
            const SonosSim::Speaker *s = h.speaker(id);
            QVERIFY(s->ip.startsWith(subnet + u'.'));
            // Satellites and invisible partners do not count: the number asked for is that of
            // visible speakers, and the household may hold more.
            visible += s->satelliteOf.isEmpty() && !s->invisible;
        }
        QCOMPARE(visible, speakers);
        int tv = 0;
        // Only coordinators are asked, because a group plays what its coordinator plays; exactly
        // one group is on the TV input.
        for (const SonosSim::Group &g : h.groups())
            tv += h.speaker(g.coordinatorID)->playsTVInput();
        QCOMPARE(tv, 1);
        QVERIFY(h.groups().size() >= minGroups);
    }

    // Each row has one mistake, and the message must contain the part that lets someone find it in
    // the file.
    void badHouseholdFiles_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        QTest::newRow("not loopback") << QByteArray(R"([{"members":[{"id":"RINCON_A","name":"A","ip":"192.0.2.7"}]}])")
                                      << u"127.x.y.z"_qs;
        // An unknown key is an error; ignoring it would leave the volume at its default without a
        // word.
        QTest::newRow("misspelt key") << QByteArray(
            R"([{"members":[{"id":"RINCON_A","name":"A","ip":"127.0.50.1","volum":3}]}])")
                                      << u"\"volum\""_qs;
        // Speakers are told apart by address alone, since the port is the same for all, so two
        // cannot share one.
        QTest::newRow("address twice") << QByteArray(
            R"([{"members":[{"id":"RINCON_A","ip":"127.0.50.1"},{"id":"RINCON_B","ip":"127.0.50.1"}]}])")
                                       << u"used twice"_qs;
        QTest::newRow("unknown fault") << QByteArray(
            R"([{"members":[{"id":"RINCON_A","ip":"127.0.50.1","faults":[{"kind":"explode"}]}]}])")
                                       << u"explode"_qs;
    }
    void badHouseholdFiles()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        SonosSim::Household h;
        QString error;
        QVERIFY(!h.loadJson(json, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        // A failed load leaves no speakers behind, not even those read before the mistake.
        QVERIFY(h.speakerIDs().isEmpty());
    }

    void executableServesUntilTerminated()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(u"log.jsonl"_qs);
        QProcess sim;
        // Runs as its own process in its own address range, because the household from init() is
        // serving at the same time.
        sim.start(QStringLiteral(HALVANE_BINARY_DIR "/tools/sonos-sim/sonos-sim"),
            { household(u"probe.json"_qs), u"--subnet"_qs, u"127.0.51"_qs, u"--log"_qs, log });
        QVERIFY(sim.waitForStarted());
        QByteArray out;
        // Output from a pipe comes in pieces, so it is collected until seven lines are there or
        // nothing has come for 10 seconds.
        while (out.count('\n') < 7 && sim.waitForReadyRead(10000))
            out += sim.readAllStandardOutput();
        // One line per served speaker, with the satellite and the invisible member included.
        QCOMPARE(out.count('\n'), 7);
        // The fields are separated by tabs: address and port, id, room and role.
        QVERIFY(out.startsWith(QByteArray("127.0.51.1:1400\t" + tvRoom.toUtf8() + "\tLiving Room\tcoordinator\n")));

        QNetworkRequest request(QUrl(u"http://127.0.51.3:1400/MediaRenderer/RenderingControl/Control"_qs));
        request.setRawHeader("Content-Type", "text/xml; charset=\"utf-8\"");
        request.setRawHeader("SOAPACTION", "\"urn:schemas-upnp-org:service:RenderingControl:1#GetVolume\"");
        QCOMPARE(valueOf(send(request, envelope(rc, u"GetVolume"_qs, master), true).body, u"CurrentVolume"), u"25"_qs);

        // On Unix this sends SIGTERM. The program has to end by itself with code 0, so a crash or
        // a kill would fail the checks below.
        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The only request sent to this process is the one above, so it is the first line of the
        // log.
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
        QCOMPARE(line.value(QLatin1String("type")).toString(), u"request"_qs);
        QCOMPARE(line.value(QLatin1String("address")).toString(), u"127.0.51.3"_qs);
        QCOMPARE(line.value(QLatin1String("action")).toString(), u"GetVolume"_qs);
    }

    // Runs this program again inside a fresh user + network namespace, where multicast is safe.
    void ssdp()
    {
        // ip often lives in an sbin directory that is missing from a user's PATH, so those are
        // searched by name.
        const QString ip = QStandardPaths::findExecutable(u"ip"_qs, { u"/usr/sbin"_qs, u"/sbin"_qs, u"/usr/bin"_qs });
        const QString unshare = QStandardPaths::findExecutable(u"unshare"_qs);
        if (ip.isEmpty() || unshare.isEmpty()) QSKIP("Needs ip and unshare to make a network namespace.");
        QProcess probe;
        // Having unshare installed does not mean the system lets an ordinary user make a
        // namespace, so a harmless command is tried first.
        probe.start(unshare, { u"-rn"_qs, u"true"_qs });
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
            QSKIP("Unprivileged network namespaces are not available here.");

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Tells the second run that it is inside the namespace; without it ssdpInsideNamespace()
        // skips itself.
        env.insert(u"SONOS_SIM_IN_NAMESPACE"_qs, u"1"_qs);
        child.setProcessEnvironment(env);
        // Both streams end up in one text, which becomes the failure message.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // A new network namespace starts with its loopback down and no routes, so both are set up
        // first. The argument after the script fills $0, which makes ip $1 and this program $2.
        // exec replaces the shell, so the exit code is that of the test.
        const QString script = u"set -e; \"$1\" link set lo up; \"$1\" route add 224.0.0.0/4 dev lo; "
                               "exec \"$2\" ssdpInsideNamespace"_qs;
        child.start(
            unshare, { u"-rn"_qs, u"sh"_qs, u"-c"_qs, script, u"sh"_qs, ip, QCoreApplication::applicationFilePath() });
        QVERIFY(child.waitForFinished(60000));
        // A skipped test also exits with 0, so the PASS line is needed as proof that it really
        // ran.
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitCode() == 0 && output.contains("PASS   : TestSonosSim::ssdpInsideNamespace()"),
            output.constData());
    }

    void ssdpInsideNamespace()
    {
        // This slot is also called in the ordinary run, where it must not send multicast.
        if (qEnvironmentVariableIsEmpty("SONOS_SIM_IN_NAMESPACE"))
            QSKIP("Runs only inside the namespace that ssdp() makes.");
        SonosSim::Household h;
        QString error;
        QVERIFY2(h.loadFile(household(u"probe.json"_qs), &error), qPrintable(error));
        h.setSubnet(u"127.0.52"_qs);
        h.setSsdpSilent(true);
        // Answers are held back for 30 ms, which the time of the first reply is checked against.
        h.setSsdpDelay(std::chrono::milliseconds(30));
        QVERIFY2(h.start(&error), qPrintable(error));
        QVERIFY2(h.startSsdp(&error), qPrintable(error));

        // The lines need CRLF and an empty line at the end, as in HTTP. The same bytes are
        // expected back from msearches().
        const QByteArray search = "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
                                  "MX: 1\r\nST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n";
        QUdpSocket socket;
        // Port 0 lets the system choose a free one; replies come back to it.
        QVERIFY(socket.bind(QHostAddress::AnyIPv4, 0));
        QSignalSpy searched(&h, &SonosSim::Household::msearchReceived);
        socket.writeDatagram(search, QHostAddress(u"239.255.255.250"_qs), 1900);
        // Waiting also fixes the order: silence may be lifted only once the first search has been
        // dealt with, or it could be answered as well and 14 replies would come instead of 7.
        QVERIFY(searched.wait(5000)); // silent: counted, not answered
        QElapsedTimer sinceSecond;
        h.setSsdpSilent(false);
        socket.writeDatagram(search, QHostAddress(u"239.255.255.250"_qs), 1900);
        sinceSecond.start();
        QList<QNetworkDatagram> replies;
        qint64 firstReplyMs = -1;
        // A socket may have several datagrams waiting for one signal, so the loop reads until none
        // is left. Only the first signal sets the time, with -1 meaning none so far.
        connect(&socket, &QUdpSocket::readyRead, this, [&] {
            if (firstReplyMs < 0) firstReplyMs = sinceSecond.elapsed();
            while (socket.hasPendingDatagrams())
                replies.append(socket.receiveDatagram());
        });
        // One per served speaker, satellite and invisible member included; none for the silent search.
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 7, 5000);
        // Gives a surplus reply a chance to arrive, since the wait above ends as soon as the
        // seventh is in.
        QCoreApplication::processEvents();
        QCOMPARE(replies.size(), 7);
        QVERIFY(firstReplyMs >= 30);
        // The unanswered search is counted too.
        QCOMPARE(h.msearchCount(), 2);
        QCOMPARE(h.msearches().first().datagram, search);
        const QNetworkDatagram &first = replies.first();
        // Each speaker replies from its own address, and the one at .1 comes first.
        QCOMPARE(first.senderAddress(), QHostAddress(u"127.0.52.1"_qs));
        const QByteArray text = first.data();
        QVERIFY(text.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(text.contains("\r\nLOCATION: http://127.0.52.1:1400/xml/device_description.xml\r\n"));
        QVERIFY(text.contains("\r\nST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n"));
        // The USN joins the speaker's id and the search target with two colons.
        QVERIFY(text.contains(
            QByteArray("\r\nUSN: uuid:" + tvRoom.toUtf8() + "::urn:schemas-upnp-org:device:ZonePlayer:1\r\n")));
        QVERIFY(text.contains("\r\nX-RINCON-HOUSEHOLD: Sonos_HalvaneProbeHousehold0001\r\n"));
        // Ends with an empty line, as an HTTP header without a body does.
        QVERIFY(text.endsWith("\r\n\r\n"));
    }
};

// The main function also takes test names as arguments, which ssdp() relies on to run a single
// test in the child process.
QTEST_GUILESS_MAIN(TestSonosSim)
#include "tst_SonosSim.moc"
