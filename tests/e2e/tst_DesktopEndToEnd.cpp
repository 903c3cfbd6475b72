// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrivateSessionBus.h"
#include "TrayLab.h"
#include "WestonSession.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The tray host's side of the StatusNotifierItem protocol, as a desktop panel offers it:
// org.kde.StatusNotifierWatcher with a host registered, recording the items that register.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    QStringList items() const { return m_items; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList m_items;

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        // Qt names its item by its bus name or by a path on the caller's connection.
        m_items << (service.startsWith(u'/') ? message.service() + service : service);
    }
    void RegisterStatusNotifierHost(const QString &) { }
};

struct MenuItem {
    int id = 0;
    QString label;
    bool checked = false;
};

// The flat list of a com.canonical.dbusmenu layout's items below the root.
void collect(const QDBusArgument &argument, QList<MenuItem> &items, bool root)
{
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    argument.beginArray();
    QList<QDBusVariant> children;
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        children << child;
    }
    argument.endArray();
    argument.endStructure();
    if (!root)
        items.append(
            { id, properties.value(u"label"_qs).toString(), properties.value(u"toggle-state"_qs).toInt() == 1 });
    for (const QDBusVariant &child : children)
        collect(child.variant().value<QDBusArgument>(), items, false);
}

} // namespace

// The program as a desktop runs it: one instance per session bus, a StatusNotifierItem with its
// context menu, the panel as a window while there is no tray.
class DesktopEndToEndTest : public QObject {
    Q_OBJECT

private:
    void expectPanelOnScreen(WestonSession &weston);
    void expectWindowOfItsOwn(const XSession &x, const QString &window);

private Q_SLOTS:
    void statusNotifierItemAndItsMenu();
    void laterStartsToggleTheFirstPanel();
    void windowUntilATrayAppears();
    void xwaylandWhenBothAreSet();
    void waylandAloneShowsAWindow();
    void noTrayWindowUnderXWayland();
    void unreachableDisplay_data();
    void unreachableDisplay();
};

void DesktopEndToEndTest::statusNotifierItemAndItsMenu()
{
    if (const QString reason = TrayLab::unavailableReason(false); !reason.isEmpty()) QSKIP(qPrintable(reason));
    TrayLab stage;
    QString error;
    QVERIFY2(stage.startSessionBus(&error) && stage.start(&error, false), qPrintable(error));
    QDBusConnection connection = QDBusConnection::connectToBus(stage.busAddress(), u"watcher"_qs);
    QVERIFY(connection.isConnected());
    Watcher watcher;
    QVERIFY(connection.registerObject(u"/StatusNotifierWatcher"_qs, &watcher,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    QVERIFY(connection.registerService(u"org.kde.StatusNotifierWatcher"_qs));

    QTemporaryDir config;
    XSession &x = stage.x();
    x.setEnvironmentVariable(u"XDG_CONFIG_HOME"_qs, config.path());
    // The icon theme finds the installed symbolic icons in data/ as it would under /usr/share.
    x.setEnvironmentVariable(u"XDG_DATA_DIRS"_qs, QStringLiteral(HALVANE_SOURCE_DIR) + u"/data:/usr/share"_qs);
    QProcess *halvane = stage.launch();
    QVERIFY(halvane);

    QTRY_VERIFY_WITH_TIMEOUT(!watcher.m_items.isEmpty(), 10000);
    const QString item = watcher.m_items.constFirst();
    const QString service = item.section(u'/', 0, 0);
    // Every call waits in an event loop: halvane asks the watcher (this process) things too.
    const auto property = [&](const QString &path, const QString &interface, const QString &key) {
        QDBusMessage get
            = QDBusMessage::createMethodCall(service, path, u"org.freedesktop.DBus.Properties"_qs, u"Get"_qs);
        get << interface << key;
        const QDBusMessage reply = connection.call(get, QDBus::BlockWithGui, 5000);
        return reply.arguments().isEmpty() ? QVariant()
                                           : reply.arguments().constFirst().value<QDBusVariant>().variant();
    };
    const QString sni = u"org.kde.StatusNotifierItem"_qs;
    QTRY_COMPARE_WITH_TIMEOUT(property(u"/StatusNotifierItem"_qs, sni, u"Title"_qs).toString(), u"Halvane"_qs, 10000);
    // The demo household plays: the installed "playing" symbol, by its theme name.
    QTRY_COMPARE_WITH_TIMEOUT(property(u"/StatusNotifierItem"_qs, sni, u"IconName"_qs).toString(),
        u"io.github.tessmoor.Halvane-playing-symbolic"_qs, 10000);
    QVERIFY(QFile::exists(QStringLiteral(HALVANE_SOURCE_DIR)
        + u"/data/icons/hicolor/scalable/status/io.github.tessmoor.Halvane-playing-symbolic.svg"_qs));
    // The tooltip says what plays; the host's Scroll turns that group's volume (the media
    // controls show the same group), its SecondaryActivate (a middle click) pauses it.
    const auto toolTip = [&] {
        const QDBusArgument tip = property(u"/StatusNotifierItem"_qs, sni, u"ToolTip"_qs).value<QDBusArgument>();
        QString icon, title, text;
        tip.beginStructure();
        tip >> icon;
        tip.beginArray();
        while (!tip.atEnd()) {
            int width = 0, height = 0;
            QByteArray pixels;
            tip.beginStructure();
            tip >> width >> height >> pixels;
            tip.endStructure();
        }
        tip.endArray();
        tip >> title >> text;
        tip.endStructure();
        return title;
    };
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(), u"Living Room + 2 — Tidewater Signals — Petra Lindqvell"_qs, 10000);
    const QString mprisService = u"org.mpris.MediaPlayer2.halvane"_qs;
    const auto player = [&](const QString &key) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            mprisService, u"/org/mpris/MediaPlayer2"_qs, u"org.freedesktop.DBus.Properties"_qs, u"Get"_qs);
        get << u"org.mpris.MediaPlayer2.Player"_qs << key;
        const QDBusMessage reply = connection.call(get, QDBus::BlockWithGui, 5000);
        return reply.arguments().isEmpty() ? QVariant()
                                           : reply.arguments().constFirst().value<QDBusVariant>().variant();
    };
    const double volume = player(u"Volume"_qs).toDouble();
    const auto callItem = [&](const QString &method, const QVariantList &arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, u"/StatusNotifierItem"_qs, sni, method);
        call.setArguments(arguments);
        return connection.call(call, QDBus::BlockWithGui, 5000).type() == QDBusMessage::ReplyMessage;
    };
    QVERIFY(callItem(u"Scroll"_qs, { 120, u"vertical"_qs }));
    QVERIFY(callItem(u"Scroll"_qs, { 120, u"horizontal"_qs }));
    QTRY_COMPARE_WITH_TIMEOUT(qRound(player(u"Volume"_qs).toDouble() * 100), qRound(volume * 100) + 2, 5000);
    QCOMPARE(player(u"PlaybackStatus"_qs).toString(), u"Playing"_qs);
    QVERIFY(callItem(u"SecondaryActivate"_qs, { 0, 0 }));
    QTRY_COMPARE_WITH_TIMEOUT(player(u"PlaybackStatus"_qs).toString(), u"Paused"_qs, 5000);
    // Now the other group that plays.
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(), u"Bedroom — TV Audio"_qs, 5000);

    const QString menuPath = property(u"/StatusNotifierItem"_qs, sni, u"Menu"_qs).value<QDBusObjectPath>().path();
    QVERIFY(!menuPath.isEmpty());

    const auto menu = [&] {
        QDBusMessage about
            = QDBusMessage::createMethodCall(service, menuPath, u"com.canonical.dbusmenu"_qs, u"AboutToShow"_qs);
        about << 0;
        connection.call(about, QDBus::BlockWithGui, 5000);
        QDBusMessage layout
            = QDBusMessage::createMethodCall(service, menuPath, u"com.canonical.dbusmenu"_qs, u"GetLayout"_qs);
        layout << 0 << -1 << QStringList();
        const QDBusMessage reply = connection.call(layout, QDBus::BlockWithGui, 5000);
        QList<MenuItem> items;
        if (reply.arguments().size() == 2) collect(reply.arguments().at(1).value<QDBusArgument>(), items, true);
        items.removeIf([](const MenuItem &i) { return i.label.isEmpty(); }); // separators
        return items;
    };
    QList<MenuItem> items = menu();
    QStringList labels;
    for (const MenuItem &i : items)
        labels << i.label;
    QCOMPARE(labels, QStringList({ u"Open Halvane"_qs, u"Start at Login"_qs, u"Quit Halvane"_qs }));
    QVERIFY(!items.at(1).checked);

    // "Start at Login" writes the autostart file, and again removes it.
    const QString autostart = config.filePath(u"autostart/io.github.tessmoor.Halvane.desktop"_qs);
    const auto click = [&](int id) {
        QDBusMessage event
            = QDBusMessage::createMethodCall(service, menuPath, u"com.canonical.dbusmenu"_qs, u"Event"_qs);
        event << id << u"clicked"_qs << QVariant::fromValue(QDBusVariant(0)) << 0u;
        connection.call(event, QDBus::BlockWithGui, 5000);
    };
    click(items.at(1).id);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(autostart), 5000);
    QFile file(autostart);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray entry = file.readAll();
    QVERIFY2(entry.contains(QByteArray("Exec=\"" + TrayLab::program().toLocal8Bit() + "\"\n")), entry.constData());
    QTRY_VERIFY_WITH_TIMEOUT(menu().at(1).checked, 5000);
    click(items.at(1).id);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(autostart), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!menu().at(1).checked, 5000);

    // The tray host goes in the middle of the session: the panel comes as a window of its own.
    QVERIFY(!stage.panel());
    QVERIFY(connection.unregisterService(u"org.kde.StatusNotifierWatcher"_qs));
    VERIFY_ON_STAGE(stage, XSession::waitFor([&] { return stage.panel().has_value(); }));

    // "Quit Halvane" ends it.
    click(items.at(2).id);
    QTRY_VERIFY_WITH_TIMEOUT(halvane->state() == QProcess::NotRunning, 10000);
    QCOMPARE(halvane->exitCode(), 0);
}

void DesktopEndToEndTest::laterStartsToggleTheFirstPanel()
{
    if (const QString reason = TrayLab::unavailableReason(true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    TrayLab stage;
    QString error;
    QVERIFY2(stage.startSessionBus(&error) && stage.start(&error), qPrintable(error));
    const XSession &x = stage.x();
    QProcess *first = stage.launch();
    QVERIFY(first);
    VERIFY_ON_STAGE(stage, stage.waitForIcon());
    QVERIFY(!stage.panel());

    QProcess *second = stage.launch();
    QVERIFY(second);
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY2(XSession::waitFor([&] { return stage.panel().has_value(); }), first->readAllStandardError().constData());
    QCOMPARE(x.visibleWindows(u"Halvane"_qs).size(), 2); // one icon, one panel: no second icon
    // Another start while it is open closes it (a keyboard shortcut toggles the panel).
    QProcess *third = stage.launch();
    QVERIFY(third && third->waitForFinished(10000));
    QCOMPARE(third->exitCode(), 0);
    QVERIFY2(XSession::waitFor([&] { return !stage.panel(); }), first->readAllStandardError().constData());
    QVERIFY(first->state() == QProcess::Running);
    QProcess *fourth = stage.launch();
    QVERIFY(fourth && fourth->waitForFinished(10000));
    QVERIFY2(XSession::waitFor([&] { return stage.panel().has_value(); }), first->readAllStandardError().constData());
    QVERIFY(x.key(u"ctrl+q"_qs));
    QVERIFY(first->waitForFinished(10000));
    QCOMPARE(first->exitCode(), 0);
}

// No tray: after a few seconds the panel shows as a window; Escape hides it, a second start
// shows it again; when a tray appears the icon takes over.
void DesktopEndToEndTest::windowUntilATrayAppears()
{
    if (const QString reason = TrayLab::unavailableReason(true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    TrayLab stage;
    QString error;
    QVERIFY2(stage.startSessionBus(&error) && stage.start(&error, false), qPrintable(error));
    XSession &x = stage.x();
    QProcess *halvane = stage.launch();
    QVERIFY(halvane);
    QByteArray err;
    const auto said = [&] {
        halvane->waitForReadyRead(20);
        err += halvane->readAllStandardError();
        return err.constData();
    };
    std::optional<XSession::Window> window;
    // The panel at its full height, with the demo household in it.
    QVERIFY2(XSession::waitFor([&] { return (window = stage.panel()).has_value() && window->frame.height() > 300; }),
        qPrintable(QString::fromLatin1(said()) + QString::number(window ? window->frame.height() : -1)));
    QVERIFY2(XSession::waitFor([&] { return QByteArray(said()).contains("no system tray"); }), err.constData());
    expectWindowOfItsOwn(x, window->id);

    QVERIFY(x.key(u"Escape"_qs));
    QVERIFY2(XSession::waitFor([&] { return !stage.panel(); }), said());
    QCOMPARE(halvane->state(), QProcess::Running);

    QProcess *again = x.launch(TrayLab::program(), { u"--demo"_qs });
    QVERIFY(again && again->waitForFinished(10000));
    QCOMPARE(again->exitCode(), 0);
    QVERIFY2(XSession::waitFor([&] { return stage.panel().has_value(); }), said());

    QVERIFY2(x.startTray(&error), qPrintable(error));
    QVERIFY2(XSession::waitFor([&] { return stage.trayIcon().has_value() && !stage.panel(); }), said());
    QVERIFY2(XSession::waitFor([&] { return QByteArray(said()).contains("a system tray appeared"); }), err.constData());
    std::optional<XSession::Window> icon = stage.waitForIcon();
    QVERIFY(icon);
    // From now on the icon opens the panel as a popup under itself.
    QVERIFY(x.click(icon->frame.center()));
    // The first popup after the window may be mapped where the window stood and moved under
    // the icon a moment later (seen only under heavy load): where it ends is what counts.
    std::optional<XSession::Window> popup;
    QVERIFY2(XSession::waitFor([&] {
        popup = stage.panel();
        return popup && popup->frame.top() == icon->frame.bottom() + 1 + 5;
    }),
        qPrintable(u"panel at "_qs + (popup ? QString::number(popup->frame.top()) : u"none"_qs) + u"; "_qs
            + QString::fromLatin1(said())));
    QVERIFY(x.key(u"Escape"_qs));
    QVERIFY(XSession::waitFor([&] { return !stage.panel(); }));

    // The tray goes away in the middle of the session: the window comes back, and goes again
    // when a tray is back.
    x.stopTray();
    QVERIFY2(XSession::waitFor([&] { return (window = stage.panel()).has_value(); }), said());
    expectWindowOfItsOwn(x, window->id);
    QVERIFY2(x.startTray(&error), qPrintable(error));
    QVERIFY2(XSession::waitFor([&] { return stage.trayIcon().has_value() && !stage.panel(); }), said());
    icon = stage.waitForIcon();
    QVERIFY(icon);
    QVERIFY(x.click(icon->frame.center()));
    QVERIFY2(XSession::waitFor([&] { return stage.panel().has_value(); }), said());
    // A key pressed in the moment the popup maps can reach the screen before the popup has the
    // keyboard; a user presses again, and so does the test.
    bool quit = false;
    for (int press = 0; press < 5 && !quit; ++press) {
        QVERIFY(x.key(u"ctrl+q"_qs));
        quit = halvane->waitForFinished(2000);
    }
    QVERIFY2(quit, said());
    QVERIFY2(halvane->exitCode() == 0, said());
}

// WAYLAND_DISPLAY and DISPLAY both set: it runs through X (here no compositor is even there).
void DesktopEndToEndTest::xwaylandWhenBothAreSet()
{
    if (const QString reason = TrayLab::unavailableReason(true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    TrayLab stage;
    QString error;
    QVERIFY2(stage.start(&error), qPrintable(error));
    XSession &x = stage.x();
    QTemporaryDir runtime;
    QVERIFY(QFile(runtime.filePath(u"wayland-0"_qs)).open(QIODevice::WriteOnly)); // no listener behind it
    x.setEnvironmentVariable(u"WAYLAND_DISPLAY"_qs, u"wayland-0"_qs);
    x.setEnvironmentVariable(u"XDG_SESSION_TYPE"_qs, u"wayland"_qs);
    x.setEnvironmentVariable(u"XDG_RUNTIME_DIR"_qs, runtime.path());
    x.setEnvironmentVariable(u"QT_QPA_PLATFORM"_qs, QString());
    QProcess *halvane = stage.launch();
    QVERIFY(halvane);
    VERIFY_ON_STAGE(stage, stage.waitForIcon());
    x.stop(halvane);
}

// Wayland without X: Qt's Wayland platform, no tray there, so the panel comes as a toplevel
// window titled "Halvane" (seen in the client's own protocol log), drawn whole: on the
// compositor's screen the panel's background holds the demo household's rows.
void DesktopEndToEndTest::waylandAloneShowsAWindow()
{
    if (const QString reason = WestonSession::unavailableReason(false); !reason.isEmpty()) QSKIP(qPrintable(reason));
    WestonSession weston;
    QString error;
    QVERIFY2(weston.start(&error), qPrintable(error));
    weston.setEnvironmentVariable(u"WAYLAND_DEBUG"_qs, u"client"_qs);
    QTemporaryDir dir;
    const QString protocol = dir.filePath(u"protocol.log"_qs);
    QVERIFY(weston.launch(TrayLab::program(), { u"--demo"_qs }, protocol));
    // Read as it grows, each part once: the log is long, and slow to write under a sanitizer.
    QFile log(protocol);
    QByteArray tail;
    bool toplevel = false, titled = false, popup = false, noTray = false;
    const auto read = [&] {
        if (!log.isOpen() && !log.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return;
        const QByteArray part = tail + log.readAll();
        toplevel = toplevel || part.contains("xdg_toplevel@");
        titled = titled || part.contains(".set_title(\"Halvane\")");
        popup = popup || part.contains("xdg_popup");
        noTray = noTray || part.contains("Halvane: there is no system tray");
        tail = part.right(200);
    };
    QVERIFY2(XSession::waitFor(
                 [&] {
                     read();
                     return toplevel && titled && noTray;
                 },
                 30s),
        tail.constData());
    QVERIFY(!popup);
    expectPanelOnScreen(weston);
}

// Wayland with XWayland: the program runs through X. A start while the panel is open closes
// it. When the tray goes away in the middle of the session, the window of its own shows on the
// compositor's screen (a native window first made as a popup never did).
void DesktopEndToEndTest::noTrayWindowUnderXWayland()
{
    if (const QString reason = WestonSession::unavailableReason(true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    if (const QString reason = XSession::unavailableReason(true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    WestonSession weston;
    QString error;
    QVERIFY2(weston.start(&error, true), qPrintable(error));
    PrivateSessionBus bus;
    QVERIFY2(bus.start(&error), qPrintable(error));
    weston.setEnvironmentVariable(u"DBUS_SESSION_BUS_ADDRESS"_qs, bus.address());
    XSession x;
    x.attach(weston.environment().value(u"DISPLAY"_qs));
    QVERIFY2(x.startTray(&error), qPrintable(error + QString::fromLocal8Bit(weston.diagnosis())));
    QProcess *halvane = weston.launch(TrayLab::program(), { u"--demo"_qs });
    QVERIFY(halvane);
    QVERIFY2(XSession::waitFor([&] {
        const QList<XSession::Window> windows = x.visibleWindows(u"Halvane"_qs);
        return windows.size() == 1 && windows.constFirst().frame.width() < 100;
    }),
        weston.diagnosis().constData());

    const auto startAgain = [&] {
        QProcess *again = weston.launch(TrayLab::program(), { u"--demo"_qs });
        return again && again->waitForFinished(10000) && again->exitCode() == 0;
    };
    QVERIFY(startAgain()); // opens the popup under the icon
    expectPanelOnScreen(weston);
    QVERIFY(startAgain()); // and closes it
    QVERIFY2(XSession::waitFor([&] { return findPanel(weston.screenshot()).textLines < 3; }),
        weston.diagnosis().constData());

    x.stopTray();
    expectPanelOnScreen(weston);
    QVERIFY2(halvane->state() == QProcess::Running, weston.diagnosis().constData());
}

// The window shown while there is no tray: the desktop entry's class, the application's icon,
// and a size the user cannot change (no maximise either).
void DesktopEndToEndTest::expectWindowOfItsOwn(const XSession &x, const QString &window)
{
    const QString wmClass = x.property(window, u"WM_CLASS"_qs).value_or(QString());
    QVERIFY2(wmClass.contains(u"= \"halvane\", \"Halvane\""_qs), qPrintable(wmClass));
    const QString icon = x.property(window, u"_NET_WM_ICON"_qs).value_or(QString());
    QVERIFY2(icon.contains(u"Icon (32 x 32)"_qs), qPrintable(icon.left(200)));
    const QString hints = x.property(window, u"WM_NORMAL_HINTS"_qs).value_or(QString());
    static const QRegularExpression minimum(u"minimum size: (\\d+) by (\\d+)"_qs);
    static const QRegularExpression maximum(u"maximum size: (\\d+) by (\\d+)"_qs);
    const QRegularExpressionMatch least = minimum.match(hints), most = maximum.match(hints);
    QVERIFY2(least.hasMatch() && most.hasMatch(), qPrintable(hints));
    QCOMPARE(least.captured(1), u"320"_qs);
    QCOMPARE(least.captured(0).section(u':', 1), most.captured(0).section(u':', 1));
}

void DesktopEndToEndTest::expectPanelOnScreen(WestonSession &weston)
{
    QImage screen;
    PanelPicture picture;
    // The demo household's header, rows and footer: a dozen lines of text, the speakers' discs.
    const bool drawn = XSession::waitFor(
        [&] {
            screen = weston.screenshot();
            picture = findPanel(screen);
            return picture.frame.width() >= 300 && picture.frame.height() >= 380 && picture.textLines >= 10
                && picture.accentPixels >= 1000;
        },
        std::chrono::seconds(20));
    if (!drawn) {
        const QString kept = QDir::temp().filePath(u"halvane-weston-%1.png"_qs.arg(QCoreApplication::applicationPid()));
        screen.save(kept);
        QFAIL(qPrintable(
            u"no whole panel on screen (kept in %1): frame %2x%3, %4 lines of text, %5 accent pixels\n"_qs.arg(kept)
                .arg(picture.frame.width())
                .arg(picture.frame.height())
                .arg(picture.textLines)
                .arg(picture.accentPixels)
            + QString::fromLocal8Bit(weston.diagnosis())));
    }
}

// A display that is named but does not answer: the clear line and status 1, never Qt's abort.
void DesktopEndToEndTest::unreachableDisplay_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("error");
    QTest::newRow("chosen by us") << QString()
                                  << u"Halvane: cannot reach the graphical session (DISPLAY=:%1); the tray icon needs "
                                     u"one. For a text report of the household, run halvane --probe.\n"_qs;
    QTest::newRow("chosen by the user") << u"xcb"_qs << u"Halvane: the graphical session cannot be used ("_qs;
}

void DesktopEndToEndTest::unreachableDisplay()
{
    QFETCH(QString, platform);
    QFETCH(QString, error);
    // A display number nobody listens on.
    int number = 7000;
    while (QFile::exists(u"/tmp/.X11-unix/X%1"_qs.arg(number)))
        ++number;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"WAYLAND_DISPLAY"_qs);
    env.remove(u"QT_QPA_PLATFORM"_qs);
    if (!platform.isEmpty()) env.insert(u"QT_QPA_PLATFORM"_qs, platform);
    env.insert(u"DISPLAY"_qs, u":%1"_qs.arg(number));
    QProcess halvane;
    halvane.setProcessEnvironment(env);
    halvane.start(TrayLab::program(), { u"--demo"_qs });
    QVERIFY(halvane.waitForFinished(20000));
    QCOMPARE(halvane.exitStatus(), QProcess::NormalExit);
    QCOMPARE(halvane.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(halvane.readAllStandardError());
    // (Qt names the display itself first when it was asked to use it.)
    QVERIFY2(said.contains(error.contains(u"%1"_qs) ? error.arg(number) : error), qPrintable(said));
}

QTEST_GUILESS_MAIN(DesktopEndToEndTest)
#include "tst_DesktopEndToEnd.moc"
