// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/FileDigest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Compares FileDigest's hex SHA-256 of a file on disk with known values. Two rows use fixed
// digests, and the longer ones take theirs from Qt's one-shot hash over the same bytes, so reading
// in chunks must give the same result as hashing all at once. A missing file has to come back as
// an error with a description.
class tst_FileDigest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sha256Hex_data();
    void sha256Hex();
    void missingFileIsAnError();
};

namespace {

// Since i * 31 alone repeats every 256 bytes, i / 257 is added to make the run drift: index 1
// gives 31, index 257 gives 32. Chunks read twice or out of order are then less likely to go
// unnoticed.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + i / 257) & 0xff);
    return bytes;
}

} // namespace

void tst_FileDigest::sha256Hex_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QByteArray() << u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_qs;
    QTest::newRow("abc") << QByteArray("abc") << u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_qs;
    // Chunk edges: exactly one chunk, and one byte either side of two.
    for (const qsizetype size :
        { FileDigest::chunkSize, 2 * FileDigest::chunkSize - 1, 2 * FileDigest::chunkSize + 1 }) {
        const QByteArray bytes = pattern(size);
        QTest::addRow("%lld bytes", static_cast<long long>(size))
            << bytes << QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
}

void tst_FileDigest::sha256Hex()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QFile file(dir.filePath(u"image"_qs));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    // Flushes QFile's buffer; the digest opens the file by name and would otherwise miss bytes not
    // yet written.
    file.close();
    const Result<QString> digest = FileDigest::sha256Hex(file.fileName());
    QVERIFY(digest.ok());
    QCOMPARE(*digest, expected);
}

void tst_FileDigest::missingFileIsAnError()
{
    QTemporaryDir dir;
    const Result<QString> digest = FileDigest::sha256Hex(dir.filePath(u"absent"_qs));
    QVERIFY(!digest.ok());
    QVERIFY(!digest.error().description.isEmpty());
}

QTEST_GUILESS_MAIN(tst_FileDigest)
#include "tst_FileDigest.moc"
