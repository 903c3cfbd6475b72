// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleObject>

// The program as screen readers see it. Qt leaves popup windows out of the application's
// children (a menu is reached through its menu bar), so the panel, a Qt::Popup hanging from
// the tray icon, could not be found in the tree while it is open. Here a popup that is shown
// is a child like any other window; hidden ones stay out, as a closed menu would.
class AccessibleApplication : public QAccessibleApplication {
public:
    // Makes Qt build this for the application object. Before the QApplication exists, so
    // that no bridge has asked for the plain one yet.
    static void install();

    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *child(int index) const override;
};
