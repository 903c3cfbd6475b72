// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/AutostartEntry.h"

#include "HomeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace AutostartEntry {

// Turns start at login on and off by writing or deleting one desktop entry, and reads the state
// back from the disk, so no copy of it is held here. path() gives the place that isEnabled() and
// setEnabled() share. To switch on, setEnabled() first asks execArgument() whether the program's
// path can be written at all, then makes the folder and commits the text that contents() builds.
QString path()
{
    // Qt reads XDG_CONFIG_HOME (an absolute one) and falls back to ~/.config.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
        + fileName;
}

bool isEnabled()
{
    // A link is followed: one that leads to no file reads as off, and so does a directory of this
    // name.
    return QFileInfo(path()).isFile();
}

std::optional<QString> execArgument(const QString &program)
{
    if (program.contains(u'\n') || program.contains(u'\r')) return std::nullopt;
    // For example /opt/a$b is written as "/opt/a\\$b": reading the value leaves \$, and reading
    // the quotes leaves $. One backslash shrinks the same way, from four to two to one.
    QString quoted;
    for (const QChar c : program) {
        // Inside double quotes these four take a backslash; the value's own escaping then
        // doubles every backslash, and a percent sign is a field code unless doubled.
        if (c == u'"' || c == u'`' || c == u'$')
            quoted += QStringLiteral("\\\\") + c;
        else if (c == u'\\')
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == u'%')
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    return u'"' + quoted + u'"';
}

QString contents(const QString &program)
{
    // The fallback name keeps Exec filled for a path that cannot be quoted; setEnabled() turns
    // such a path away before it comes here.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Halvane\n"
                          "Comment=Sonos speakers in the system tray\n"
                          "Comment[de]=Sonos-Lautsprecher in der Systemleiste\n"
                          "Exec=")
        + execArgument(program).value_or(QStringLiteral("halvane"))
        + QStringLiteral("\n"
                         "Icon=io.github.tessmoor.Halvane\n"
                         "Terminal=false\n"
                         "StartupWMClass=Halvane\n"
                         "X-GNOME-Autostart-enabled=true\n");
}

bool setEnabled(bool enabled, const QString &program, QString *error)
{
    const QString file = path();
    if (!enabled) {
        // A file that is already gone counts as success, so switching off twice does no harm.
        if (!QFileInfo::exists(file) || QFile::remove(file)) return true;
        *error = QStringLiteral("cannot remove ") + file;
        return false;
    }
    if (!execArgument(program)) {
        *error = QStringLiteral("the program's path cannot be written into a desktop entry: ") + program;
        return false;
    }
    if (!QDir().mkpath(QFileInfo(file).path())) {
        *error = QStringLiteral("cannot create ") + QFileInfo(file).path();
        return false;
    }
    // QSaveFile writes through a symlink: one there is removed first, never followed.
    if (!HomeFiles::clearForRegularFile(file)) {
        *error = QStringLiteral("cannot replace ") + file;
        return false;
    }
    QSaveFile out(file);
    // The new text goes to a temporary file until commit() renames it, so a failed write leaves no
    // half-written entry.
    if (!out.open(QIODevice::WriteOnly) || out.write(contents(program).toUtf8()) < 0 || !out.commit()) {
        *error = QStringLiteral("cannot write ") + file + QStringLiteral(": ") + out.errorString();
        return false;
    }
    return true;
}

} // namespace AutostartEntry
