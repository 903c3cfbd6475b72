// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/TrayMenu.h"

#include "desktop/ApplicationsMenuEntry.h"
#include "desktop/AutostartEntry.h"
#include "panel/MenuBarController.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"

#include <QFileInfo>
#include <QMenu>

#include <cstdio>

// Builds the tray icon's menu and keeps its check marks in line with the files on the disk. A
// click runs setStartAtLogin() or setInApplicationsMenu(), which changes the files, and
// readState() then sets the marks from what is really there. The menu belongs to this object; the
// controller gets only a pointer to it.
TrayMenu::TrayMenu(MenuBarController *controller, QString program, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_program(std::move(program))
    , m_menu(std::make_unique<QMenu>())
{
    m_menu->addAction(tr("Open Halvane"), this, [this] { m_controller->open(); });
    m_startAtLogin = m_menu->addAction(tr("Start at Login"));
    m_startAtLogin->setCheckable(true);
    // triggered, not toggled: setChecked() in readState() does not emit it, so reading the state
    // never writes a file.
    connect(m_startAtLogin, &QAction::triggered, this, &TrayMenu::setStartAtLogin);
    // Without an app directory m_addToMenu stays null, which readState() checks for.
    if (const std::optional<QString> app = AppUpdater::runningAppPath(QFileInfo(m_program).path())) {
        m_appPath = *app;
        m_addToMenu = m_menu->addAction(tr("Add to Applications Menu"));
        m_addToMenu->setCheckable(true);
        connect(m_addToMenu, &QAction::triggered, this, &TrayMenu::setInApplicationsMenu);
    }
    m_menu->addSeparator();
    m_menu->addAction(tr("Quit Halvane"), this, [this] { m_controller->quit(); });
    connect(m_menu.get(), &QMenu::aboutToShow, this, &TrayMenu::readState);
    readState();
    controller->setContextMenu(m_menu.get());
}

TrayMenu::~TrayMenu() = default;

void TrayMenu::readState()
{
    m_startAtLogin->setChecked(AutostartEntry::isEnabled());
    if (m_addToMenu) m_addToMenu->setChecked(ApplicationsMenuEntry::isAddedFor(m_appPath));
}

void TrayMenu::setInApplicationsMenu(bool added)
{
    QString error;
    if (!(added ? ApplicationsMenuEntry::add(m_appPath, &error) : ApplicationsMenuEntry::remove(m_appPath, &error)))
        std::fputs(qUtf8Printable(QStringLiteral("Halvane: ") + error + u'\n'), stderr);
    // Qt has flipped the mark before this slot runs; after a failure this puts it back.
    readState();
}

void TrayMenu::setStartAtLogin(bool enabled)
{
    QString error;
    if (!AutostartEntry::setEnabled(enabled, m_program, &error))
        std::fputs(qUtf8Printable(QStringLiteral("Halvane: ") + error + u'\n'), stderr);
    // As above, the file decides and not the click: a failed write shows as unchanged.
    readState();
}
