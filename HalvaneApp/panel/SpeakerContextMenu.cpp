// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/SpeakerContextMenu.h"

#include "panel/GroupRowTexts.h"
#include "store/SonosStore.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

namespace {

// A menu entry's text is plain, but "&" marks its shortcut letter.
QString entryText(QString title)
{
    // "Bed&Bath" becomes "Bed&&Bath" and shows as written; left single, the "&" would vanish and
    // underline the second B.
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Calls itself for submenus, handing the same speaker and group down, so a nested entry acts on
// the row the menu was opened for.
void addItems(QMenu &menu, const QList<GroupRowTexts::MenuItem> &items, SonosStore *store, const QString &speakerID,
    const QString &groupID)
{
    using Kind = GroupRowTexts::MenuItem::Kind;
    using Command = GroupRowTexts::MenuItem::Command;
    // The menu stays open without blocking, so the store may be destroyed before an entry is
    // chosen; the pointer is then null and the entry does nothing.
    QPointer<SonosStore> target(store);
    for (const GroupRowTexts::MenuItem &item : items) {
        switch (item.kind) {
        case Kind::divider:
            menu.addSeparator();
            break;
        case Kind::submenu:
            addItems(*menu.addMenu(entryText(item.title)), item.children, store, speakerID, groupID);
            break;
        case Kind::action:
            // The item is captured by value because the list it comes from is gone once build()
            // returns. With the menu as context, the connection ends with the menu.
            menu.addAction(entryText(item.title), &menu, [target, item, speakerID, groupID] {
                if (!target) return;
                switch (item.command) {
                case Command::join:
                    target->joinGroup(speakerID, item.targetCoordinatorID);
                    break;
                case Command::ungroup:
                    target->ungroupSpeaker(speakerID);
                    break;
                case Command::toggleMute:
                    target->toggleMute(speakerID);
                    break;
                case Command::toggleSpeechEnhancement:
                    // Speech enhancement and night sound take the group's ID; joining, ungrouping
                    // and muting take the speaker's.
                    target->toggleSpeechEnhancement(groupID);
                    break;
                case Command::toggleNightSound:
                    target->toggleNightSound(groupID);
                    break;
                case Command::none:
                    break;
                }
            });
            break;
        }
    }
}

} // namespace

SpeakerContextMenu::SpeakerContextMenu(QObject *parent)
    : QObject(parent)
{
}

std::unique_ptr<QMenu> SpeakerContextMenu::build(SonosStore *store, const QString &speakerID, const QString &groupID)
{
    if (!store) return nullptr;
    const QList<SonosGroup> &groups = store->groups();
    // A group is known by its coordinator's ID, so one whose coordinator has changed since the row
    // was drawn is not found and gives no menu.
    const auto group
        = std::find_if(groups.cbegin(), groups.cend(), [&](const SonosGroup &g) { return g.coordinatorID == groupID; });
    if (group == groups.cend()) return nullptr;
    // Searched in this group only: a speaker that has meanwhile moved to another group gives no
    // menu either.
    const auto speaker = std::find_if(
        group->members.cbegin(), group->members.cend(), [&](const SonosSpeaker &s) { return s.id == speakerID; });
    if (speaker == group->members.cend()) return nullptr;
    auto menu = std::make_unique<QMenu>();
    addItems(*menu, GroupRowTexts::contextMenu(*speaker, *group, groups), store, speakerID, groupID);
    return menu;
}

QMenu *SpeakerContextMenu::open(
    SonosStore *store, const QString &speakerID, const QString &groupID, QPointF globalPosition)
{
    // QMenu is a widget and needs a QApplication; under a plain QGuiApplication making one would
    // abort the program, so this comes before build().
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return nullptr;
    std::unique_ptr<QMenu> menu = SpeakerContextMenu::build(store, speakerID, groupID);
    if (!menu) return nullptr;
    // From here the menu owns itself and is deleted on close; callers must not delete the returned
    // pointer.
    QMenu *shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    // Signals only when the count leaves 0. A second menu opened before the first hides takes it
    // from 1 to 2 and back silently, so isOpen does not flicker.
    if (++m_openMenus == 1) Q_EMIT isOpenChanged();
    // Closed when it hides; it is deleted a moment later.
    connect(
        shown, &QMenu::aboutToHide, this,
        [this] {
            // The single-shot connection takes each menu off the count once, even if it announces
            // hiding again.
            if (--m_openMenus == 0) Q_EMIT isOpenChanged();
        },
        Qt::SingleShotConnection);
    shown->popup(globalPosition.toPoint());
    return shown;
}

void SpeakerContextMenu::popup(
    SonosStore *store, const QString &speakerID, const QString &groupID, QPointF globalPosition)
{
    open(store, speakerID, groupID, globalPosition);
}

void SpeakerContextMenu::popupFromKeyboard(
    SonosStore *store, const QString &speakerID, const QString &groupID, QPointF globalPosition)
{
    QMenu *menu = open(store, speakerID, groupID, globalPosition);
    if (!menu) return;
    // Deleted after the chosen entry has acted (it closes first, then acts).
    setKeyboardSpeakerID(speakerID);
    connect(menu, &QObject::destroyed, this, [this, menu] {
        // A newer keyboard menu may have opened before this one is destroyed; the speaker ID then
        // belongs to that one and must stay. Only the address is compared, as the menu is already
        // being torn down.
        if (m_keyboardMenu == menu) setKeyboardSpeakerID({});
    });
    m_keyboardMenu = menu;
    // The menu's own Down chooses the first entry without opening its submenu (an entry made
    // active by setActiveAction opens it at once).
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // Sent, not posted: the menu handles the event before this returns, so it may live on the
    // stack.
    QCoreApplication::sendEvent(menu, &down);
}

void SpeakerContextMenu::setKeyboardSpeakerID(const QString &speakerID)
{
    if (speakerID == m_keyboardSpeakerID) return;
    m_keyboardSpeakerID = speakerID;
    Q_EMIT keyboardSpeakerIDChanged();
}

bool SpeakerContextMenu::opensOnKey(int key, int modifiers)
{
    // Modifiers must match exactly: Ctrl+Shift+F10 and Shift+Menu do not open it.
    const auto mods = Qt::KeyboardModifiers(modifiers);
    return (key == Qt::Key_Menu && mods == Qt::NoModifier) || (key == Qt::Key_F10 && mods == Qt::ShiftModifier);
}
