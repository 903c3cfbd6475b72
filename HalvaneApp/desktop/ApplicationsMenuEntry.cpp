// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/ApplicationsMenuEntry.h"

#include "desktop/AutostartEntry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QSaveFile>
#include <QStandardPaths>

namespace ApplicationsMenuEntry {

namespace {

// Copies an app directory's desktop entry and icons into the user's data directory, takes them out
// again, and tells whether the present entry starts that copy. add() prepares the entry in memory,
// writes the icons and puts the entry in place last, so an earlier failure leaves the menu entry
// as it was. isAddedFor() looks for the very Exec line that entryFor() writes, so the two must
// keep forming it alike. add() and remove() describe a failure through `error`, which must not be
// null.
QString dataHome()
{
    // Qt reads XDG_DATA_HOME (an absolute one) and falls back to ~/.local/share.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString program(const QString &appPath)
{
    return appPath + QStringLiteral("/bin/halvane");
}

// The icons the app directory carries, relative to its share/icons/hicolor.
QStringList icons(const QString &appPath)
{
    const QDir theme(appPath + QStringLiteral("/share/icons/hicolor"));
    QStringList files;
    // The paths keep their subdirectories, so each icon lands in the same place under the user's
    // theme. A missing directory yields an empty list, not an error.
    QDirIterator it(theme.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << theme.relativeFilePath(it.next());
    return files;
}

bool writeFile(const QString &file, const QByteArray &bytes, QString *error)
{
    if (!QDir().mkpath(QFileInfo(file).path())) {
        *error = QStringLiteral("cannot create ") + QFileInfo(file).path();
        return false;
    }
    QSaveFile out(file);
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a failure part
    // way leaves an existing file intact.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) < 0 || !out.commit()) {
        *error = QStringLiteral("cannot write ") + file + QStringLiteral(": ") + out.errorString();
        return false;
    }
    return true;
}

// The app directory's desktop entry with its Exec (and TryExec) on the program.
std::optional<QByteArray> entryFor(const QString &appPath, QString *error)
{
    const QString source = appPath + QStringLiteral("/share/applications/") + AutostartEntry::fileName;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + source;
        return std::nullopt;
    }
    const std::optional<QString> exec = AutostartEntry::execArgument(program(appPath));
    if (!exec) {
        *error = QStringLiteral("the program's path cannot be written into a desktop entry: ") + program(appPath);
        return std::nullopt;
    }
    QStringList lines;
    for (const QString &line : QString::fromUtf8(in.readAll()).split(u'\n')) {
        // Each Exec line is replaced whole, arguments included, and TryExec lines are left out.
        // Splitting and joining at the line feed keeps the other lines and the final line feed.
        if (line.startsWith(QStringLiteral("Exec=")))
            lines << QStringLiteral("Exec=") + *exec;
        else if (!line.startsWith(QStringLiteral("TryExec=")))
            lines << line;
    }
    return lines.join(u'\n').toUtf8();
}

} // namespace

QString path()
{
    return dataHome() + QStringLiteral("/applications/") + AutostartEntry::fileName;
}

bool isAddedFor(const QString &appPath)
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly)) return false;
    const std::optional<QString> exec = AutostartEntry::execArgument(program(appPath));
    // The line feed in front keeps "TryExec=" from matching, and the one behind keeps out the same
    // program with further arguments. An entry for another copy therefore counts as not added.
    return exec && file.readAll().contains((QStringLiteral("\nExec=") + *exec + u'\n').toUtf8());
}

bool add(const QString &appPath, QString *error)
{
    const std::optional<QByteArray> entry = entryFor(appPath, error);
    if (!entry) return false;
    // The icons first: a menu entry that shows up shows its icon.
    const QString theme = dataHome() + QStringLiteral("/icons/hicolor/");
    // The first icon that fails ends the work; those already copied stay.
    for (const QString &icon : icons(appPath)) {
        QFile in(appPath + QStringLiteral("/share/icons/hicolor/") + icon);
        if (!in.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read ") + in.fileName();
            return false;
        }
        if (!writeFile(theme + icon, in.readAll(), error)) return false;
    }
    return writeFile(path(), *entry, error);
}

bool remove(const QString &appPath, QString *error)
{
    // An entry that is already gone counts as removed, so a second call succeeds.
    if (QFileInfo::exists(path()) && !QFile::remove(path())) {
        *error = QStringLiteral("cannot remove ") + path();
        return false;
    }
    // The names come from the app directory, which must still exist for its icons to be found. An
    // icon that cannot be deleted does not make the call fail.
    for (const QString &icon : icons(appPath))
        QFile::remove(dataHome() + QStringLiteral("/icons/hicolor/") + icon);
    return true;
}

void useBundledIcons(const QString &appPath)
{
    const QString icons = appPath + QStringLiteral("/share/icons");
    QStringList paths = QIcon::themeSearchPaths();
    // A repeated call changes nothing. The path goes to the front so that the copy's icons are
    // found before installed ones.
    if (paths.contains(icons)) return;
    paths.prepend(icons);
    QIcon::setThemeSearchPaths(paths);
}

} // namespace ApplicationsMenuEntry
