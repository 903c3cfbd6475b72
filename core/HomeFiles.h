// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Files the program keeps in the user's home folder, where another program (or a careless
// script) may have left a symlink or a FIFO at the name we use.
namespace HomeFiles {

// Makes sure that what is read and written at `path` next is a regular file of ours: a
// symlink there is removed (its target is left alone, never written through), and a FIFO,
// socket or device is removed before anything opens it (opening a FIFO would block). True
// when `path` is now absent or a regular file.
bool clearForRegularFile(const QString &path);

} // namespace HomeFiles
