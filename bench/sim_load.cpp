// SPDX-License-Identifier: GPL-3.0-or-later
// sim_load SUBNET COUNT [PER_SPEAKER]: how fast the simulated household answers on its own.
// Sends PER_SPEAKER (default 3) GetVolume reads to each of COUNT speakers at SUBNET.1 …
// SUBNET.COUNT at once, each on its own connection, and prints when all were asked and when
// the first, the median and the last answer was complete (ms). Loopback addresses only.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

// Opens all connections from one thread and lets the Qt event loop drive them. Each socket sends
// its request once connected, and its disconnect marks the end of the answer, records the time and
// lowers a shared countdown. The countdown reaching zero, or a ten-second limit, leaves the loop,
// and the figures are then printed. The exit status is 0 when every request got a 200 answer, 1
// when any is missing and 2 for wrong usage.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The size test comes first, so args[1] exists when it is matched. The pattern takes exactly
    // three parts, such as 127.0.5, because the speaker number is appended as the fourth.
    if (args.size() < 3
        || !QRegularExpression(QStringLiteral("^127\\.\\d{1,3}\\.\\d{1,3}$")).match(args[1]).hasMatch()) {
        std::fprintf(stderr, "usage: sim_load 127.A.B COUNT [PER_SPEAKER]\n");
        return 2;
    }
    const int count = args[2].toInt();
    const int perSpeaker = args.size() > 3 ? args[3].toInt() : 3;
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<s:Envelope "
                            "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:GetVolume "
                            "xmlns:u=\"urn:schemas-upnp-org:service:RenderingControl:1\"><InstanceID>0</"
                            "InstanceID><Channel>Master</Channel></u:GetVolume></s:Body></s:Envelope>";
    int remaining = count * perSpeaker;
    std::vector<qint64> done;
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= count; ++i) {
        const QString ip = args[1] + u'.' + QString::number(i);
        const QByteArray request = "POST /MediaRenderer/RenderingControl/Control HTTP/1.1\r\nHost: " + ip.toLatin1()
            + ":1400\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nSOAPACTION: "
              "\"urn:schemas-upnp-org:service:RenderingControl:1#GetVolume\"\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        for (int k = 0; k < perSpeaker; ++k) {
            auto *socket = new QTcpSocket(&app);
            // The request is captured by value because the local one is gone before a later
            // connect is reported.
            QObject::connect(socket, &QTcpSocket::connected, socket, [socket, request] { socket->write(request); });
            // With "Connection: close" the peer ends the exchange, so the whole answer is buffered
            // by now and no length needs parsing.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [&, socket] {
                if (socket->readAll().startsWith("HTTP/1.1 200")) done.push_back(clock.elapsed());
                socket->deleteLater();
                if (--remaining == 0) app.quit();
            });
            // A close by the peer is the normal end and leads to disconnected without help; other
            // errors drop the connection at once.
            QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError e) {
                if (e != QAbstractSocket::RemoteHostClosedError) socket->abort();
            });
            socket->connectToHost(QHostAddress(ip), 1400);
        }
    }
    const qint64 issued = clock.elapsed();
    // Without this limit, a socket that never reports disconnected would keep the countdown above
    // zero and the loop running.
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);
    app.exec();
    if (done.empty()) {
        std::fprintf(stderr, "sim_load: no answers\n");
        return 1;
    }
    std::sort(done.begin(), done.end());
    // For an even count the median is the upper middle value: of 96 answers it is the 49th.
    std::printf("%zu/%d answers: all asked by %lld ms; first %lld ms, median %lld ms, last %lld ms\n", done.size(),
        count * perSpeaker, static_cast<long long>(issued), static_cast<long long>(done.front()),
        static_cast<long long>(done[done.size() / 2]), static_cast<long long>(done.back()));
    return done.size() == size_t(count * perSpeaker) ? 0 : 1;
}
