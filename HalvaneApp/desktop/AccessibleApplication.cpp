// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/AccessibleApplication.h"

#include <QGuiApplication>
#include <QWindow>

namespace {

// The windows Qt lists (all but the desktop and popups) and the popups that are shown, each
// with an accessible root of its own.
QObjectList shownWindows()
{
    QObjectList roots;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        const Qt::WindowType type = window->type();
        // Only popups are judged by visibility; other windows are listed even while hidden.
        if (type == Qt::Desktop || (type == Qt::Popup && !window->isVisible())) continue;
        if (QAccessibleInterface *root = window->accessibleRoot(); root && root->object()) roots.append(root->object());
    }
    return roots;
}

QAccessibleInterface *applicationFactory(const QString &, QObject *object)
{
    // Returning nullptr for other objects lets Qt go on to its other factories.
    if (object && object == QCoreApplication::instance()) return new AccessibleApplication;
    return nullptr;
}

} // namespace

void AccessibleApplication::install()
{
    // The static's initializer runs once, so repeated calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&applicationFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

int AccessibleApplication::childCount() const
{
    // The list is built anew on each call here and in the two methods below, so an index holds
    // only until a window comes or goes.
    return static_cast<int>(shownWindows().size());
}

int AccessibleApplication::indexOfChild(const QAccessibleInterface *child) const
{
    // A child that is not listed gives -1, as a null one does.
    return child ? static_cast<int>(shownWindows().indexOf(child->object())) : -1;
}

QAccessibleInterface *AccessibleApplication::child(int index) const
{
    const QObjectList roots = shownWindows();
    return index >= 0 && index < roots.size() ? QAccessible::queryAccessibleInterface(roots.at(index)) : nullptr;
}
