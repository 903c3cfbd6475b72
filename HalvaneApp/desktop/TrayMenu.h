// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <memory>

class MenuBarController;
class QAction;
class QMenu;

// The tray icon's own context menu (a right click on the icon; a StatusNotifierItem host
// gets it over D-Bus): "Open Halvane", "Start at Login", "Quit Halvane", and for a program
// run from an app directory (the portable release) "Add to Applications Menu". The check
// marks are whether the autostart file and the menu entry exist, read again whenever the
// menu opens.
class TrayMenu : public QObject {
    Q_OBJECT

public:
    // `program` is what the autostart file starts (the running executable).
    TrayMenu(MenuBarController *controller, QString program, QObject *parent = nullptr);
    ~TrayMenu() override;

    QMenu *menu() const { return m_menu.get(); }
    QAction *startAtLogin() const { return m_startAtLogin; }
    // None outside an app directory.
    QAction *addToApplicationsMenu() const { return m_addToMenu; }

private:
    void readState();
    void setStartAtLogin(bool enabled);
    void setInApplicationsMenu(bool added);

    MenuBarController *m_controller;
    QString m_program;
    std::unique_ptr<QMenu> m_menu;
    QAction *m_startAtLogin = nullptr;
    QString m_appPath; // the app directory the program runs from, if any
    QAction *m_addToMenu = nullptr;
};
