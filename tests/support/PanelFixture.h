// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The panel tests' shared fixture: the real panel in its window on a store with a recording
// backend, on virtual time; the sample households; and ways to find, press and read what the
// panel shows. Included by one test program at a time.
#include "app/Translations.h"
#include "HouseholdBuilder.h"
#include "look/DesignTokens.h"
#include "panel/DropFrames.h"
#include "panel/GroupListModel.h"
#include "panel/MemberListModel.h"
#include "panel/NativeToolTip.h"
#include "panel/PanelPresenter.h"
#include "panel/PanelWindow.h"
#include "panel/SpeakerContextMenu.h"
#include "RecordingTransport.h"
#include "SteppedAnimations.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"
#include "VirtualClock.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QQuickItem>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace std::chrono_literals;

namespace {

const QString kitchen = u"RINCON_K"_qs;
const QString patio = u"RINCON_P"_qs;
const QString den = u"RINCON_D"_qs;
const QString bedroom = u"RINCON_B"_qs;
const QString kitchenIP = u"192.0.2.21"_qs;
const QString patioIP = u"192.0.2.22"_qs;

// Kitchen + Patio playing a song, Den alone and paused with a title (main list), Bedroom
// alone with nothing at all (under "Other Rooms").
inline QList<SonosGroup> household()
{
    return HouseholdBuilder()
        .group(kitchen, u"Kitchen"_qs, kitchenIP, 25)
        .member(patio, u"Patio"_qs, patioIP, 40)
        .playing(u"Song"_qs, u"Band"_qs)
        .group(den, u"Den"_qs, u"192.0.2.23"_qs, 10)
        .paused(u"Tune"_qs)
        .group(bedroom, u"Bedroom"_qs, u"192.0.2.24"_qs, 30)
        .build();
}

inline QList<SonosGroup> rooms(int count)
{
    return HouseholdBuilder().rooms(count).build();
}

inline QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches)
{
    if (!root) return nullptr;
    if (matches(root)) return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, matches)) return found;
    return nullptr;
}

inline QList<QQuickItem *> findItems(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches)
{
    QList<QQuickItem *> found;
    if (!root) return found;
    if (matches(root)) found.append(root);
    for (QQuickItem *child : root->childItems())
        found += findItems(child, matches);
    return found;
}

// The real panel in its window, on a store with a recording backend, on virtual time.
struct Panel {
    VirtualClock clock;
    RecordingTransport *backend = nullptr;
    std::unique_ptr<SonosStore> store;
    std::unique_ptr<AppUpdater> updater;
    std::unique_ptr<PanelWindow> window;
    std::unique_ptr<QAbstractItemModelTester> groupTester;
    std::unique_ptr<QAbstractItemModelTester> activeTester;
    std::unique_ptr<QAbstractItemModelTester> idleTester;
    QList<QUrl> openedURLs;

    enum class Start { loaded, unread };

    explicit Panel(QList<SonosGroup> groups = household(), qreal maxListHeight = 520, Start start = Start::loaded)
    {
        auto transport = std::make_unique<RecordingTransport>(clock, std::move(groups));
        backend = transport.get();
        store = std::make_unique<SonosStore>(std::move(transport), clock);
        if (start == Start::loaded) store->refresh(true);
        backend->clearCalls();
        updater = std::make_unique<AppUpdater>(u"1.2.0"_qs, AppUpdater::State::idle(), true, clock);
        updater->setUrlOpener([this](const QUrl &url) { openedURLs.append(url); });
        window = std::make_unique<PanelWindow>(store.get(), updater.get(), maxListHeight);
        window->setFlags(Qt::FramelessWindowHint); // a popup would grab the test's pointer
        groupTester = std::make_unique<QAbstractItemModelTester>(
            window->presenter()->groupModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        activeTester = std::make_unique<QAbstractItemModelTester>(
            window->presenter()->activeGroups(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        idleTester = std::make_unique<QAbstractItemModelTester>(
            window->presenter()->idleGroups(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) qFatal("panel window not exposed");
        settle();
    }

    // Lays out and draws one frame, so that positions are final.
    void settle()
    {
        window->grabWindow();
        QCoreApplication::processEvents(); // the window follows the panel's height on a zero timer
    }
    QQuickItem *root() const { return window->panel(); }
    QQuickItem *named(const QString &name) const
    {
        return findItem(root(), [&](QQuickItem *i) { return i->objectName() == name; });
    }
    QQuickItem *speakerRow(const QString &speakerID) const
    {
        return findItem(root(), [&](QQuickItem *i) {
            return i->objectName() == u"speakerRow"_qs && i->property("speakerID").toString() == speakerID
                && i->isVisible();
        });
    }
    QQuickItem *inRow(const QString &speakerID, const QString &name) const
    {
        return findItem(speakerRow(speakerID), [&](QQuickItem *i) { return i->objectName() == name; });
    }
    // The visible group section or idle row standing for a group.
    QQuickItem *section(const QString &groupID) const
    {
        return findItem(root(), [&](QQuickItem *i) {
            return i->property("coordinatorID").toString() == groupID && i->property("isTargeted").isValid()
                && i->isVisible();
        });
    }
    QPoint at(QQuickItem *item, QPointF local) const { return item->mapToScene(local).toPoint(); }
    QPoint centre(QQuickItem *item) const { return at(item, QPointF(item->width() / 2, item->height() / 2)); }
    // The header's status as shown; it changes once per turn of the event loop.
    QString header() const
    {
        QCoreApplication::processEvents();
        return named(u"headerStatusText"_qs)->property("text").toString();
    }

    void press(QPoint p) { QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, p); }
    void move(QPoint p) { QTest::mouseMove(window.get(), p); }
    void release(QPoint p) { QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, p); }

    // Keys go where the window system sends them: to an open menu, else to the panel.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        if (QWidget *menu = QApplication::activePopupWidget())
            QTest::keyClick(menu, key, modifiers);
        else
            QTest::keyClick(window.get(), key, modifiers);
    }
    void activate()
    {
        window->requestActivate();
        if (!QTest::qWaitForWindowActive(window.get())) qFatal("panel window not active");
    }
    // The focused control as "Kitchen muteButton" in a speaker row, else its object name
    // and text.
    QString focusedControl() const
    {
        QQuickItem *item = window->activeFocusItem();
        if (!item || item == root()) return u"none"_qs;
        for (QQuickItem *a = item; a; a = a->parentItem())
            if (a->objectName() == u"speakerRow"_qs)
                return findItem(a, [](QQuickItem *i) { return i->objectName() == u"speakerName"_qs; })
                           ->property("text")
                           .toString()
                    + u' ' + item->objectName();
        return item->objectName() + u' ' + item->property("text").toString();
    }
    QList<QQuickItem *> shownFocusRings() const
    {
        return findItems(root(), [](QQuickItem *i) { return i->objectName() == u"focusRing"_qs && i->isVisible(); });
    }

    qreal knobX(const QString &speakerID) const { return inRow(speakerID, u"volumeKnob"_qs)->x(); }
    // The point on the slider's track that stands for `volume`.
    QPoint sliderPoint(const QString &speakerID, double volume) const
    {
        QQuickItem *slider = inRow(speakerID, u"volumeSlider"_qs);
        const double travel = slider->width() - 16;
        return at(slider, QPointF(8 + travel * volume / 100, slider->height() / 2));
    }
    int shownVolume(const QString &id) const
    {
        for (const SonosGroup &g : store->groups())
            for (const SonosSpeaker &s : g.members)
                if (s.id == id) return s.volume;
        return -1;
    }
    SonosSpeaker &backendSpeaker(const QString &id)
    {
        for (SonosGroup &g : backend->groups)
            for (SonosSpeaker &s : g.members)
                if (s.id == id) return s;
        qFatal("no such speaker");
    }
};

inline QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface ? iface->text(QAccessible::Name) : QString();
}

inline QString accessibleDescription(QQuickItem *item)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface ? iface->text(QAccessible::Description) : QString();
}

// The names of all a screen reader finds in the window.
inline QStringList accessibleTree(QWindow *window)
{
    QStringList names;
    const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        names << node->text(QAccessible::Name);
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface *child = node->child(i)) walk(child);
    };
    if (QAccessibleInterface *root = window->accessibleRoot()) walk(root);
    return names;
}

// Where the shown children of a column lie at this frame: whatever overlaps the one above, or
// leaves a band wider than `spacing` below it, or ends off `height`, is named in the result.
inline QString tilingFaults(QQuickItem *column, qreal spacing, qreal height)
{
    QList<QQuickItem *> shown;
    for (QQuickItem *item : column->childItems())
        if (item->isVisible() && item->height() > 0) shown.append(item);
    std::sort(shown.begin(), shown.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    QString faults;
    qreal end = 0;
    for (QQuickItem *item : shown) {
        const qreal gap = item->y() - end;
        if (gap < -0.5 || gap > spacing + 0.5)
            faults += u"%1 at %2 (previous ends at %3); "_qs.arg(QString::fromLatin1(item->metaObject()->className()))
                          .arg(item->y())
                          .arg(end);
        end = item->y() + item->height();
    }
    if (height >= 0 && qAbs(end - height) > 0.5) faults += u"shown down to %1 of %2; "_qs.arg(end).arg(height);
    return faults;
}

} // namespace

Q_DECLARE_METATYPE(AppUpdater::State)
