/*
 * Builds the tray icon's menu, hands it to the controller and keeps the check mark in step with
 * the autostart file. A click goes through setStartAtLogin(), which ends in readState(), as does
 * each opening of the menu.
 */
#include "desktop/TrayMenu.h"

#include "desktop/AutostartEntry.h"
#include "panel/MenuBarController.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"

#include <QMenu>

#include <cstdio>

TrayMenu::TrayMenu(MenuBarController *controller, QString program, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_program(std::move(program))
    , m_menu(std::make_unique<QMenu>())
{
    m_menu->addAction(tr("Open Halvane"), this, [this] { m_controller->open(); });
    m_startAtLogin = m_menu->addAction(tr("Start at Login"));
    m_startAtLogin->setCheckable(true);
    // setChecked() does not emit triggered, so readState() cannot set off setStartAtLogin() again.
    connect(m_startAtLogin, &QAction::triggered, this, &TrayMenu::setStartAtLogin);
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
}

void TrayMenu::setStartAtLogin(bool enabled)
{
    QString error;
    if (!AutostartEntry::setEnabled(enabled, m_program, &error))
        std::fputs(qUtf8Printable(QStringLiteral("Halvane: ") + error + u'\n'), stderr);
    // Qt has already flipped the mark by now; after a failed write this puts it back.
    readState();
}
