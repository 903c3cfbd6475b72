// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Result.h"
#include "SemanticVersion.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

// The signature of an app directory: Contents/_CodeSignature/manifest lists every file
// with its mode and SHA-256 under a first line "version X.Y.Z", one file per line sorted
// by path ("644 <sha256> Contents/Info.plist"); Contents/_CodeSignature/manifest.sig is
// the 64-byte Ed25519 signature of the manifest's bytes. scripts/release.sh writes the
// same form.
namespace BundleSignature {

inline constexpr qint64 manifestLimit = 1024 * 1024;
inline constexpr qint64 signatureSize = 64;

// One file the manifest lists.
struct Entry {
    uint mode = 0;
    QString sha256;
};

QString manifestPath(); // relative to the app directory
QString signaturePath();

// The manifest of `appDir` as it is now. Fails on a symlink, a special file or a path that
// cannot be listed (a line break in a name).
Result<QByteArray> makeManifest(const QString &appDir, const QString &version);

// The files the manifest of `appDir` lists, by path, once the manifest (a regular file of at
// most 1 MiB) is signed by any of `trustedKeys` (PEM public keys) with its 64-byte signature,
// has the right form and paths (relative, no "." or ".." parts), says `expectedVersion` and
// gives each file mode 644 or 755. Nothing else of `appDir` is read.
Result<QMap<QString, Entry>> readManifest(
    const QString &appDir, const SemanticVersion &expectedVersion, const QList<QByteArray> &trustedKeys);

// The folders the manifest's paths imply (with Contents/_CodeSignature), relative.
QSet<QString> impliedFolders(const QMap<QString, Entry> &entries);

// readManifest(), then: the directory holds no symlink, special file, unlisted file or
// folder the manifest does not imply; no folder (the top one included) carries setuid,
// setgid, sticky or group/other write bits; every listed file has its mode and digest.
// Any failure is signatureVerificationFailed. Blocks on file input: call it off the main
// thread.
Result<void> verify(
    const QString &appDir, const SemanticVersion &expectedVersion, const QList<QByteArray> &trustedKeys);

// Whether `signature` is `trustedKey`'s Ed25519 signature of `message`.
bool isSignedBy(const QByteArray &message, const QByteArray &signature, const QByteArray &trustedKey);

} // namespace BundleSignature
