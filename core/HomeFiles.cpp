// SPDX-License-Identifier: GPL-3.0-or-later
#include "HomeFiles.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace HomeFiles {

// Inspects what is at the path and unlinks it unless it is a regular file or a directory.
bool clearForRegularFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st { };
    // lstat describes a symlink itself, where stat would follow it. Any failure but ENOENT counts
    // as not clear.
    if (::lstat(name.constData(), &st) != 0) return errno == ENOENT;
    if (S_ISREG(st.st_mode)) return true;
    if (S_ISDIR(st.st_mode)) return false;
    return ::unlink(name.constData()) == 0;
}

} // namespace HomeFiles
