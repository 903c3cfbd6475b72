// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Result.h"

#include <QString>

// The SHA-256 of a file, read in fixed chunks so a large image never sits in memory. Blocks
// on file input: call it off the main thread.
namespace FileDigest {

constexpr qint64 chunkSize = 262144; // 256 KiB per read

// 64 lower-case hexadecimal characters; an Error with the file system's own text when the
// file cannot be opened or read.
Result<QString> sha256Hex(const QString &path);

} // namespace FileDigest
