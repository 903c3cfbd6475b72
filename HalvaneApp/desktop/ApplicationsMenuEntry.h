// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The entry of a portable copy (an app directory) in the desktop's applications menu:
// $XDG_DATA_HOME/applications/io.github.tessmoor.Halvane.desktop (~/.local/share without it),
// the app directory's own desktop entry with Exec pointing at its program, and its icons
// copied under $XDG_DATA_HOME/icons/hicolor/. A package installs its own; this is for the rest.
namespace ApplicationsMenuEntry {

QString path();
// Whether the menu entry exists and starts the program of `appPath`.
bool isAddedFor(const QString &appPath);
// Writes the entry and the icons for `appPath` (atomically, each file). False with `error`
// set when that failed.
bool add(const QString &appPath, QString *error);
// Removes the entry and the icons `appPath` carries. False with `error` set when that failed.
bool remove(const QString &appPath, QString *error);
// Puts the icon theme folder `appPath` carries (share/icons) first in the program's icon
// search, so that its tray icon goes by the theme's names, as a package's does.
void useBundledIcons(const QString &appPath);

} // namespace ApplicationsMenuEntry
