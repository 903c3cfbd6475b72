// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// Cover art of what the speakers play, for the desktop's media controls. An album-art
// address from a speaker is hostile: it is fetched only from that speaker's own address and
// port 1400, at most 2 MiB, kept only when it decodes as an image, and stored by the digest
// of its bytes in a directory whose total size is bounded (oldest files go first). That
// directory must be a real one of this user; a file found under the digest's name is used
// only when it holds those bytes.
class CoverArtCache final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maxImageBytes = 2 * 1024 * 1024;
    static constexpr qint64 defaultCacheBytes = 32 * 1024 * 1024;
    static constexpr int maxRememberedAddresses = 256;

    // `directory` empty: $XDG_CACHE_HOME/Halvane/art.
    explicit CoverArtCache(QString directory = {}, qint64 maxCacheBytes = defaultCacheBytes, QObject *parent = nullptr);
    ~CoverArtCache() override;

    QString directory() const { return m_directory; }
    // The address to fetch for a DIDL albumArtURI (relative to the speaker, or absolute), or
    // none unless it is http on exactly speakerIP (a dotted IPv4 literal) and port 1400.
    static std::optional<QUrl> artAddress(const QString &speakerIP, const QString &albumArtURI);

    // The file:// address of the art when it is stored; otherwise empty, and a fetch starts
    // (once per address; a failed address is not asked again).
    QString fileUrl(const QString &speakerIP, const QString &albumArtURI);

Q_SIGNALS:
    // A picture was stored: fileUrl now answers it.
    void artChanged();
    // Every fetch ends here, stored or not (for tests and diagnostics).
    void fetchFinished(const QUrl &address, bool stored);

private:
    void fetch(const QUrl &address);
    void stored(const QUrl &address, const std::optional<QString> &file);

    QString m_directory;
    qint64 m_maxCacheBytes;
    QNetworkAccessManager *m_network;
    QHash<QUrl, QString> m_files; // address → stored file path
    QSet<QUrl> m_asked; // fetched or in flight, stored or not
};
