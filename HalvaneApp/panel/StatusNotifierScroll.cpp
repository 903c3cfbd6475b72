// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/StatusNotifierScroll.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cstring>

namespace {

// Scrolls are read from the debug lines of this Qt category: the filter keeps it switched on and
// the handler picks its lines out.
const char *const trayCategory = "qt.qpa.tray";

QLoggingCategory::CategoryFilter previousFilter = nullptr;
QtMessageHandler previousHandler = nullptr;
bool userWantsTrayDebug = false;

void filter(QLoggingCategory *category)
{
    // Runs first, since it may set the category itself and would undo the change below. It is
    // still null while installFilter passes the existing categories through here; the state read
    // is then the one they already had.
    if (previousFilter) previousFilter(category);
    if (std::strcmp(category->categoryName(), trayCategory) != 0) return;
    userWantsTrayDebug = category->isDebugEnabled();
    category->setEnabled(QtDebugMsg, true);
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool tray = type == QtDebugMsg && context.category && std::strcmp(context.category, trayCategory) == 0;
    if (tray)
        if (const std::optional<int> delta = StatusNotifierScroll::verticalDelta(message))
            // The item is called from the bus on the main thread; queued all the same.
            QMetaObject::invokeMethod(
                StatusNotifierScroll::instance(),
                [d = *delta] { Q_EMIT StatusNotifierScroll::instance()->scrolled(d); }, Qt::QueuedConnection);
    // Drops the lines that show only because the filter forced them on; the category's warnings
    // still pass.
    if (tray && !userWantsTrayDebug) return;
    if (previousHandler) previousHandler(type, context, message);
}

} // namespace

StatusNotifierScroll *StatusNotifierScroll::instance()
{
    static StatusNotifierScroll *const scroll = new StatusNotifierScroll; // lives as long as the log
    return scroll;
}

StatusNotifierScroll::StatusNotifierScroll()
{
    // Installed before the filter, so the lines it switches on already meet the handler.
    previousHandler = qInstallMessageHandler(&handler);
    previousFilter = QLoggingCategory::installFilter(&filter);
}

std::optional<int> StatusNotifierScroll::verticalDelta(const QString &message)
{
    // `-120 "vertical"` gives -120; a horizontal line gives nothing. Six digits at most always fit
    // an int.
    static const QRegularExpression line(QStringLiteral(R"(^(-?\d{1,6}) "vertical"$)"));
    const QRegularExpressionMatch m = line.match(message);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toInt();
}
