// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

// The XDG autostart file that starts Halvane at login:
// $XDG_CONFIG_HOME/autostart/io.github.tessmoor.Halvane.desktop (~/.config without it).
// Whether the program starts at login is whether that file exists; we keep no setting of ours.
namespace AutostartEntry {

inline const QString fileName = QStringLiteral("io.github.tessmoor.Halvane.desktop");

QString path();
bool isEnabled();
// The desktop entry that starts `program` (an absolute path).
QString contents(const QString &program);
// `program` as one argument of a desktop entry's Exec key: quoted, with the characters the
// desktop entry rules reserve escaped. None for a path no Exec key can hold (a line break).
std::optional<QString> execArgument(const QString &program);
// Writes the file atomically (or removes it). False with `error` set when that failed.
bool setEnabled(bool enabled, const QString &program, QString *error);

} // namespace AutostartEntry
