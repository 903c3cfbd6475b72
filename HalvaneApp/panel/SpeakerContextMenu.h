// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QMenu;
Q_MOC_INCLUDE("store/SonosStore.h")
class SonosStore;

// A speaker row's context menu, as a desktop menu in its own window (the panel is too small
// to hold a submenu). The entries come from GroupRowTexts::contextMenu; each one calls the
// store.
class SpeakerContextMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // The speaker whose menu the keyboard opened, while that menu exists: a row that the
    // menu's regrouping builds anew for it takes the focus back.
    Q_PROPERTY(QString keyboardSpeakerID READ keyboardSpeakerID NOTIFY keyboardSpeakerIDChanged)
    // Whether one of these menus shows: the pointer that rests where the menu leaves it has
    // not come there to ask for a tooltip.
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)

public:
    explicit SpeakerContextMenu(QObject *parent = nullptr);

    // The menu for the speaker in its group as the store holds them now; none when either
    // is gone. Choosing an entry acts on the store.
    static std::unique_ptr<QMenu> build(SonosStore *store, const QString &speakerID, const QString &groupID);
    // Opens it at `globalPosition` without blocking; it deletes itself when closed.
    Q_INVOKABLE void popup(SonosStore *store, const QString &speakerID, const QString &groupID, QPointF globalPosition);
    // The same, opened from the keyboard: its first entry is chosen, so that the arrows, Enter
    // and Escape go on from there.
    Q_INVOKABLE void popupFromKeyboard(
        SonosStore *store, const QString &speakerID, const QString &groupID, QPointF globalPosition);
    // Whether a key opens the menu of the focused speaker: the Menu key, or Shift+F10.
    Q_INVOKABLE static bool opensOnKey(int key, int modifiers);

    QString keyboardSpeakerID() const { return m_keyboardSpeakerID; }
    bool isOpen() const { return m_openMenus > 0; }

Q_SIGNALS:
    void keyboardSpeakerIDChanged();
    void isOpenChanged();

private:
    QMenu *open(SonosStore *store, const QString &speakerID, const QString &groupID, QPointF globalPosition);
    void setKeyboardSpeakerID(const QString &speakerID);

    QString m_keyboardSpeakerID;
    QObject *m_keyboardMenu = nullptr; // compared only, never used
    int m_openMenus = 0;
};
