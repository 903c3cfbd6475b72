// SPDX-License-Identifier: GPL-3.0-or-later
#include "CoverArtCache.h"

#include "media/MediaLog.h"
#include "SonosUPnPClient.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

// Turns a speaker's album-art URI into a local file URL by way of a background download. fileUrl
// checks the address, answers from the in-memory map while the file still exists, and otherwise
// returns empty and starts a fetch if the address was not asked for before. The reply's bytes are
// gathered under a size cap; a pool thread then checks, decodes, writes and prunes. Its result is
// posted back to stored, which fills the map and signals. The pool thread works on copies and
// never touches m_files or m_asked.
constexpr int kTransferTimeoutMs = 6000;
constexpr int kMaxSide = 4096; // far above any cover; keeps a hostile header from costing memory

QString defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Halvane/art");
}

// A name we store under: the SHA-256 of the bytes and the format's extension.
bool isOurName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}\\.(png|jpg|gif|webp)$"));
    return pattern.match(name).hasMatch();
}

// The cache folder is ours only when it is a real folder (not a symlink to one) of this user
// that no one else may write to; we delete files there.
bool isOurFolder(const QString &directory)
{
    // lstat describes a link itself, not its target, so a symlink fails S_ISDIR. Mode 0755 passes,
    // while 0775 fails on the group write bit.
    struct stat st { };
    return ::lstat(QFile::encodeName(directory).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
        && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A file stored before is used only when it is still a regular file holding those bytes.
bool holds(const QString &path, const QByteArray &bytes)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != bytes.size())
        return false;
    QFile file(path);
    // Asks for one byte more than expected, so a file that grew after the lstat compares unequal
    // instead of matching on its first part.
    return file.open(QIODevice::ReadOnly) && file.read(bytes.size() + 1) == bytes;
}

// Removes the oldest of our files until the directory fits, never `keep`.
void prune(const QString &directory, qint64 maxCacheBytes, const QString &keep)
{
    QFileInfoList files = QDir(directory).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Time); // newest first
    // Files with other names are neither counted against the limit nor deleted.
    files.removeIf([](const QFileInfo &f) { return !isOurName(f.fileName()); });
    qint64 total = 0;
    for (const QFileInfo &f : files)
        total += f.size();
    // With a limit of 10 and sizes 6, 3 and 4 from newest to oldest, the total of 13 falls to 9
    // once the 4 is removed, and the loop stops.
    while (total > maxCacheBytes && !files.isEmpty()) {
        const QFileInfo oldest = files.takeLast();
        // A file that was already there keeps its old time and can be the oldest here. Its size
        // stays in the total, so if it alone exceeds the limit the loop ends by emptying the list.
        if (oldest.absoluteFilePath() == QFileInfo(keep).absoluteFilePath()) continue; // the one just stored
        total -= oldest.size();
        QFile::remove(oldest.absoluteFilePath());
    }
}

// The raster formats covers come in, told by their first bytes; nothing else (no SVG, whose
// XML is another parser's attack surface) is ever handed to an image plugin.
QByteArray rasterFormat(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) return "png";
    if (bytes.startsWith("\xff\xd8\xff")) return "jpeg";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) return "gif";
    // A RIFF container has a four-byte length after its tag, so the WEBP mark is looked for at
    // offset 8.
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return "webp";
    return {};
}

// Decodes, stores and prunes: on a pool thread, so a large picture never stalls the panel.
std::optional<QString> storeImage(const QByteArray &bytes, const QString &directory, qint64 maxCacheBytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = rasterFormat(bytes);
    if (format.isEmpty()) return std::nullopt;
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    // The size comes from the header, before pixels are decoded, so a picture 4097 wide is refused
    // without allocating its bitmap. A header that gives no size is refused too.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide) return std::nullopt;
    // The decoded image is thrown away: decoding only proves that the bytes are a picture, and the
    // original bytes are what gets stored.
    if (reader.read().isNull()) return std::nullopt;

    // Equal bytes from two addresses share one file. "jpeg" is shortened to "jpg" because
    // isOurName accepts only that spelling; otherwise prune would never count or remove the file.
    const QString name = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) + u'.'
        + QString::fromLatin1(format == "jpeg" ? QByteArray("jpg") : format);
    // mkpath also succeeds for a folder that already exists, so the ownership check has to follow
    // it and covers both cases.
    if (!QDir().mkpath(directory) || !isOurFolder(directory)) return std::nullopt;
    const QString path = directory + u'/' + name;
    if (!holds(path, bytes)) {
        // Whatever is there (a link, other bytes) is replaced, not written through.
        QFile::remove(path);
        // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves
        // no partial picture under the digest's name.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return std::nullopt;
    }
    prune(directory, maxCacheBytes, path);
    return path;
}

} // namespace

CoverArtCache::CoverArtCache(QString directory, qint64 maxCacheBytes, QObject *parent)
    : QObject(parent)
    , m_directory(directory.isEmpty() ? defaultDirectory() : std::move(directory))
    , m_maxCacheBytes(maxCacheBytes)
    , m_network(new QNetworkAccessManager(this))
{
    m_network->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    m_network->setCache(nullptr);
    // Redirects are not followed, so a 3xx reply reaches the finished handler with a status other
    // than 200 and counts as a failure. Following one could lead away from the address that
    // artAddress checked.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_network->setStrictTransportSecurityEnabled(false);
}

CoverArtCache::~CoverArtCache() = default;

std::optional<QUrl> CoverArtCache::artAddress(const QString &speakerIP, const QString &albumArtURI)
{
    if (!SonosUPnPClient::isIPv4Literal(speakerIP) || albumArtURI.isEmpty()) return std::nullopt;
    QUrl base;
    base.setScheme(QStringLiteral("http"));
    base.setHost(speakerIP);
    base.setPort(1400);
    base.setPath(QStringLiteral("/"));
    // Strict parsing makes a malformed reference invalid instead of repairing it into something
    // else.
    const QUrl reference(albumArtURI, QUrl::StrictMode);
    if (!reference.isValid()) return std::nullopt;
    // A reference such as "/art?id=1" takes scheme, host and port from the base, whereas
    // "//other/x" brings its own host and fails the check below. An absolute address without a
    // port fails too, since port() then gives -1.
    const QUrl address = base.resolved(reference);
    // Whatever the text said, the result must be this speaker's own port 1400 over http.
    if (!address.isValid() || address.scheme() != u"http" || address.host() != speakerIP || address.port() != 1400
        || !address.userInfo().isEmpty())
        return std::nullopt;
    return address;
}

QString CoverArtCache::fileUrl(const QString &speakerIP, const QString &albumArtURI)
{
    const std::optional<QUrl> address = artAddress(speakerIP, albumArtURI);
    if (!address) return {};
    if (const auto file = m_files.constFind(*address); file != m_files.constEnd()) {
        // The map can be out of date because prune deletes files without telling it. Forgetting
        // the address in both containers lets the check further down fetch it again.
        if (QFileInfo::exists(*file)) return QUrl::fromLocalFile(*file).toString();
        m_files.remove(*address); // pruned since
        m_asked.remove(*address);
    }
    // Addresses in flight or failed are still in m_asked, so repeated calls return empty without a
    // second request.
    if (!m_asked.contains(*address)) fetch(*address);
    return {};
}

void CoverArtCache::fetch(const QUrl &address)
{
    // At 256 addresses both containers are emptied together; the files stay on disk. Afterwards a
    // failed address may be tried again, and a known one is fetched again and ends in the same
    // digest-named file.
    if (m_asked.size() >= maxRememberedAddresses) {
        m_asked.clear();
        m_files.clear();
    }
    m_asked.insert(address);
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    // Shared between the handlers below, which are separate lambdas and would otherwise each fill
    // a copy of their own.
    auto body = std::make_shared<QByteArray>();
    auto oversize = std::make_shared<bool>(false);
    // The flag is set before abort because aborting leads to finished, whose handler reads it to
    // report the failure.
    const auto tooLarge = [reply, oversize] {
        *oversize = true;
        reply->abort();
    };
    // Refuses early on the declared length. That header can be absent or wrong, so readyRead
    // counts the real bytes as well.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxImageBytes) tooLarge();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, body, oversize, tooLarge] {
        if (*oversize || !reply->isOpen()) return;
        // With 2,000,000 bytes held and 100,000 waiting, the sum passes the limit of 2,097,152 and
        // the transfer is dropped before the new bytes are read.
        if (body->size() + reply->bytesAvailable() > maxImageBytes) {
            tooLarge();
            return;
        }
        *body += reply->readAll();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, oversize, address] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Picks up bytes still waiting in the reply, under the same limit. An aborted reply is
        // closed and is not read.
        if (!*oversize && reply->isOpen()) {
            if (body->size() + reply->bytesAvailable() > maxImageBytes)
                *oversize = true;
            else
                *body += reply->readAll();
        }
        if (*oversize || reply->error() != QNetworkReply::NoError || status != 200) {
            qCDebug(lcMedia).noquote() << "no cover art from" << address.toString() << "(status" << status
                                       << (*oversize ? "too large)" : ")");
            Q_EMIT fetchFinished(address, false);
            return;
        }
        // The job captures copies because the cache may be destroyed while it runs.
        QThreadPool::globalInstance()->start([self = QPointer<CoverArtCache>(this), bytes = *body,
                                                 directory = m_directory, cap = m_maxCacheBytes, address] {
            std::optional<QString> file = storeImage(bytes, directory, cap);
            // The result is queued to the application object, which does not depend on the cache
            // being alive. The guarded pointer is tested only inside that queued call, and a
            // result for a destroyed cache is dropped.
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app,
                    [self, file, address] {
                        if (self) self->stored(address, file);
                    },
                    Qt::QueuedConnection);
        });
    });
}

void CoverArtCache::stored(const QUrl &address, const std::optional<QString> &file)
{
    if (file) {
        // Inserted before the signal, so a listener that calls fileUrl from artChanged already
        // finds the file. On failure nothing is inserted and the address stays in m_asked.
        m_files.insert(address, *file);
        Q_EMIT artChanged();
    } else {
        qCDebug(lcMedia).noquote() << "cover art from" << address.toString() << "is no image we keep";
    }
    Q_EMIT fetchFinished(address, file.has_value());
}
