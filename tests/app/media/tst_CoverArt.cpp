// SPDX-License-Identifier: GPL-3.0-or-later
// Cover art: which addresses may be fetched at all, and what a fetch from the simulated
// household leaves in the cache directory. Addresses: 127.0.83.x (the speaker is .1; .9 is
// another host that must never be asked).
#include "media/CoverArtCache.h"

#include <SonosSim/Household.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drives `CoverArtCache` against a simulated speaker and a second listening host, then looks at
// the cache folder, the signals and the requests the speaker received. A first `fileUrl` call
// returns nothing and starts a fetch, `fetchFinished` reports whether the art was stored, and a
// later call returns the file's address. The household is started once and shared, so tests that
// serve their own bytes use their own paths on it. Tests that plant, refuse or prune files also
// use a temporary folder of their own.
const QString subnet = u"127.0.83"_qs;
const QString speakerIP = u"127.0.83.1"_qs;
const QString speakerID = u"RINCON_ART1"_qs;

// The bytes depend on `side`, so images of different sizes also have different digests.
QByteArray pngOf(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class CoverArtTest : public QObject {
    Q_OBJECT

private:
    QStringList storedFiles() const { return QDir(m_dir.path() + u"/art"_qs).entryList(QDir::Files); }

    // Asks for the art and waits for its fetch to end; the file:// address asked afterwards.
    QString fetched(CoverArtCache &cache, const QString &albumArtURI, bool *stored)
    {
        // The spy has to exist before the request, or an early signal would be missed.
        QSignalSpy finished(&cache, &CoverArtCache::fetchFinished);
        // An address returned at once means no fetch was needed. This and a timeout leave `stored`
        // untouched, so callers preset it to the opposite of what they expect.
        if (!cache.fileUrl(speakerIP, albumArtURI).isEmpty()) return {};
        if (!finished.wait(10000)) return {};
        *stored = finished.first().at(1).toBool();
        return cache.fileUrl(speakerIP, albumArtURI);
    }

    QTemporaryDir m_dir;
    SonosSim::Household m_household;
    QTcpServer m_otherHost;

private Q_SLOTS:
    void initTestCase()
    {
        SonosSim::Speaker s = SonosSim::Speaker::plain(speakerID, u"Kitchen"_qs, speakerIP);
        s.queue = { SonosSim::Track::onShare(u"a"_qs) };
        m_household.addGroup({ s });
        QString error;
        QVERIFY2(m_household.start(&error), qPrintable(error));
        // Listens on the same port number as the speaker, so a request sent to the wrong host
        // would connect and be noticed.
        QVERIFY(m_otherHost.listen(QHostAddress(subnet + u".9"_qs), 1400));
    }

    void onlyTheSpeakersOwnPort_data()
    {
        QTest::addColumn<QString>("albumArtURI");
        QTest::addColumn<QString>("address"); // empty: never fetched
        QTest::newRow("relative") << u"/getaa?s=1&u=x"_qs << u"http://127.0.83.1:1400/getaa?s=1&u=x"_qs;
        QTest::newRow("absolute, same speaker")
            << u"http://127.0.83.1:1400/art.jpg"_qs << u"http://127.0.83.1:1400/art.jpg"_qs;
        QTest::newRow("another host") << u"http://127.0.83.9:1400/art.jpg"_qs << QString();
        QTest::newRow("another port") << u"http://127.0.83.1:8080/art.jpg"_qs << QString();
        QTest::newRow("no port is 80") << u"http://127.0.83.1/art.jpg"_qs << QString();
        QTest::newRow("https") << u"https://127.0.83.1:1400/art.jpg"_qs << QString();
        // Resolved against the speaker's address, this keeps http but replaces the host, so it
        // must be refused like a full address of another host.
        QTest::newRow("scheme-relative host") << u"//127.0.83.9:1400/art.jpg"_qs << QString();
        QTest::newRow("user info") << u"http://x@127.0.83.1:1400/art.jpg"_qs << QString();
        // The name leads to the loopback interface, yet only a literal match with the speaker's IP
        // address counts.
        QTest::newRow("a name") << u"http://localhost:1400/art.jpg"_qs << QString();
        QTest::newRow("file") << u"file:///etc/passwd"_qs << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void onlyTheSpeakersOwnPort()
    {
        QFETCH(QString, albumArtURI);
        QFETCH(QString, address);
        const std::optional<QUrl> url = CoverArtCache::artAddress(speakerIP, albumArtURI);
        // A refused address becomes an empty string here, which is what the column holds for it.
        QCOMPARE(url ? url->toString() : QString(), address);
        QVERIFY(!CoverArtCache::artAddress(u"kitchen.local"_qs, albumArtURI)); // the speaker by a name: never
    }

    void otherHostsAreNeverAsked()
    {
        CoverArtCache cache(m_dir.path() + u"/art"_qs);
        QSignalSpy finished(&cache, &CoverArtCache::fetchFinished);
        QVERIFY(cache.fileUrl(speakerIP, u"http://127.0.83.9:1400/art.jpg"_qs).isEmpty());
        QVERIFY(cache.fileUrl(speakerIP, u"http://127.0.83.1:1401/art.jpg"_qs).isEmpty());
        // `fileUrl` returns empty for a started fetch as well, so the empty results above prove
        // nothing alone. Running the event loop gives a wrongly started fetch time to connect or
        // to report its end.
        QTest::qWait(50);
        QVERIFY(!m_otherHost.hasPendingConnections());
        QCOMPARE(finished.size(), 0);
    }

    void theSpeakersArtIsStoredByDigest()
    {
        CoverArtCache cache(m_dir.path() + u"/art"_qs);
        QSignalSpy changed(&cache, &CoverArtCache::artChanged);
        bool stored = false;
        const QString relative = m_household.speaker(speakerID)->queue.first().artURI();
        const QString url = fetched(cache, relative, &stored);
        QVERIFY(stored);
        QCOMPARE(changed.size(), 1);
        QVERIFY(url.startsWith(u"file://"));
        QVERIFY(QImage(QUrl(url).toLocalFile()).width() > 0);
        // Relies on no other test storing art in the shared folder.
        QCOMPARE(storedFiles().size(), 1);
        QCOMPARE(m_household.requests(u"AlbumArt"_qs).size(), 1);
        QCOMPARE(cache.fileUrl(speakerIP, relative), url); // asked once
        // The count is still one after the second `fileUrl` call, so that answer came from the
        // cache.
        QCOMPARE(m_household.requests(u"AlbumArt"_qs).size(), 1);
    }

    void badArtLeavesNoFile_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not an image") << QByteArray("<html>not a picture</html>");
        QTest::newRow("SVG") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>");
        // The JPEG marker stands before a complete PNG, so the leading bytes claim one format and
        // the rest holds another.
        QTest::newRow("PNG bytes called JPEG") << (QByteArray("\xff\xd8\xff", 3) + pngOf(8));
        // The signature and header chunk take 33 bytes and survive the cut, so the start of the
        // data still looks valid.
        QTest::newRow("a truncated PNG") << pngOf(64).left(60);
        // Starts with a valid PNG and exceeds the limit by exactly that PNG's size, so size is the
        // reason for refusal.
        QTest::newRow("over 2 MiB") << (pngOf(8) + QByteArray(CoverArtCache::maxImageBytes, 'x'));
    }

    void badArtLeavesNoFile()
    {
        QFETCH(QByteArray, body);
        QTemporaryDir dir;
        CoverArtCache cache(dir.path() + u"/art"_qs);
        // The body's length in the path gives the rows separate addresses on the shared household.
        const QByteArray path = "/getaa?s=1&u=bad-" + QByteArray::number(body.size());
        m_household.setArt(path, body);
        bool stored = true;
        QVERIFY(fetched(cache, QString::fromLatin1(path), &stored).isEmpty());
        QVERIFY(!stored);
        QVERIFY(QDir(dir.path() + u"/art"_qs).entryList(QDir::Files).isEmpty());
    }

    void theCacheStaysBounded()
    {
        QTemporaryDir dir;
        const QByteArray first = pngOf(40);
        // Room for one and a half images: if one takes 100 bytes the cap is 150, so the second, of
        // about the same size, already forces a prune.
        CoverArtCache cache(dir.path() + u"/art"_qs, first.size() + first.size() / 2);
        for (int i = 0; i < 3; ++i) {
            const QByteArray path = "/getaa?s=1&u=bound-" + QByteArray::number(i);
            // Each round needs different bytes. Identical images would share one digest and one
            // file, and the count below would be 1 without any pruning.
            m_household.setArt(path, pngOf(40 + i));
            bool stored = false;
            fetched(cache, QString::fromLatin1(path), &stored);
            QVERIFY(stored);
        }
        QCOMPARE(QDir(dir.path() + u"/art"_qs).entryList(QDir::Files).size(), 1);
    }

    // A cache folder that is not ours is never written or pruned; a file planted under the
    // digest's name is replaced by the real bytes.
    void aHostileCacheFolder_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("stored");
        QTest::newRow("a link to another folder") << u"link"_qs << false;
        QTest::newRow("writable by others") << u"0777"_qs << false;
        QTest::newRow("other bytes under the name") << u"wrong file"_qs << true;
        QTest::newRow("a link under the name") << u"link file"_qs << true;
    }

    void aHostileCacheFolder()
    {
        QFETCH(QString, planted);
        QFETCH(bool, stored);
        QTemporaryDir dir;
        const QString art = dir.path() + u"/art"_qs;
        const QString other = dir.path() + u"/other"_qs;
        QVERIFY(QDir().mkpath(other));
        QFile precious(other + u"/precious.txt"_qs);
        QVERIFY(precious.open(QIODevice::WriteOnly) && precious.write("keep") == 4);
        precious.close();
        const QByteArray image = pngOf(20);
        // Must follow the cache's own naming, the SHA-256 of the bytes in hex plus the extension,
        // or the planted files would not be in its way.
        const QString name
            = QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex()) + u".png"_qs;
        if (planted == u"link")
            QVERIFY(QFile::link(other, art));
        else
            QVERIFY(QDir().mkpath(art));
        // Qt's flags use one hex digit each for owner, user, group and other, so this opens the
        // folder to everyone.
        if (planted == u"0777") QVERIFY(QFile::setPermissions(art, QFileDevice::Permissions(0x7777)));
        if (planted == u"wrong file") {
            QFile wrong(art + u'/' + name);
            QVERIFY(wrong.open(QIODevice::WriteOnly) && wrong.write("not the picture") > 0);
        }
        // Writing through this link instead of replacing it would overwrite `precious.txt`.
        if (planted == u"link file") QVERIFY(QFile::link(precious.fileName(), art + u'/' + name));

        CoverArtCache cache(art, 1); // any stored file is over the cap: the prune runs
        const QByteArray path = "/getaa?s=1&u=hostile-" + planted.toLatin1().replace(' ', '-');
        m_household.setArt(path, image);
        bool wasStored = !stored;
        const QString url = fetched(cache, QString::fromLatin1(path), &wasStored);
        QCOMPARE(wasStored, stored);
        // Whatever was planted, the neighbouring folder must come out unchanged: nothing deleted,
        // overwritten or added.
        QVERIFY(QFile::exists(precious.fileName()));
        QVERIFY(precious.open(QIODevice::ReadOnly));
        QCOMPARE(precious.readAll(), QByteArray("keep"));
        QCOMPARE(QDir(other).entryList(QDir::Files), QStringList { u"precious.txt"_qs });
        // The refused rows have no stored file to open.
        if (!stored) return;
        QFile file(QUrl(url).toLocalFile());
        // The link itself must be gone, with a regular file in its place. That file must also
        // outlast the prune, although it is larger than the cap of one byte.
        QVERIFY(!QFileInfo(file).isSymLink());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), image);
    }
};

QTEST_MAIN(CoverArtTest)
#include "tst_CoverArt.moc"
