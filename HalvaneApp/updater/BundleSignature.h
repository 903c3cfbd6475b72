#pragma once

#include "Result.h"
#include "SemanticVersion.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The signature of an app directory: Contents/_CodeSignature/manifest lists every file
// with its mode and SHA-256 under a first line "version X.Y.Z", one file per line sorted
// by path ("644 <sha256> Contents/Info.plist"); Contents/_CodeSignature/manifest.sig is
// the 64-byte Ed25519 signature of the manifest's bytes. scripts/release.sh writes the
// same form.
namespace BundleSignature {

QString manifestPath(); // relative to the app directory
QString signaturePath();

// The manifest of `appDir` as it is now. Fails on a symlink, a special file or a path that
// cannot be listed (a line break in a name).
Result<QByteArray> makeManifest(const QString &appDir, const QString &version);

// Checks, in order: the signature against any of `trustedKeys` (PEM public keys), the
// manifest's form and paths (relative, no "." or ".." parts), its version against
// `expectedVersion`, that the directory holds no symlink, special file or unlisted file,
// and every listed file's mode and digest. Any failure is signatureVerificationFailed.
// Blocks on file input: call it off the main thread.
Result<void> verify(
    const QString &appDir, const SemanticVersion &expectedVersion, const QList<QByteArray> &trustedKeys);

// Whether `signature` is `trustedKey`'s Ed25519 signature of `message`.
bool isSignedBy(const QByteArray &message, const QByteArray &signature, const QByteArray &trustedKey);

} // namespace BundleSignature
