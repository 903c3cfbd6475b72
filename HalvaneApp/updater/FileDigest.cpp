// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/FileDigest.h"

#include <QCryptographicHash>
#include <QFile>

namespace FileDigest {

// Hashes a file by passing it block by block through one reused buffer.
Result<QString> sha256Hex(const QString &path)
{
    QFile file(path);
    const auto fileError = [&file] {
        return Error { ErrorDomain::other, static_cast<int>(file.error()), file.errorString(), 0, {} };
    };
    if (!file.open(QIODevice::ReadOnly)) return fileError();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunkSize);
        if (n < 0) return fileError();
        // Zero means the end of the file, so an empty file yields the digest of no bytes, not an
        // error.
        if (n == 0) break;
        // A read may be short; hashing past n would include stale bytes.
        hash.addData(QByteArrayView(chunk.constData(), n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace FileDigest
