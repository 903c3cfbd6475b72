// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader finds in the open panel: halvane --demo in a real tray on Xvfb, with
// the accessibility bus (at-spi-bus-launcher, at-spi2-registryd) on a session bus of the
// test's own, read over AT-SPI by a small pyatspi script as Orca would read it.
#include "TrayLab.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

const QString busLauncher = u"/usr/libexec/at-spi-bus-launcher"_qs;
const QString registry = u"/usr/libexec/at-spi2-registryd"_qs;
// Debian's python, which the python3-pyatspi package installs into.
const QString python = u"/usr/bin/python3"_qs;

QString script()
{
    return QStringLiteral(ACCESSIBILITY_TREE_SCRIPT);
}

QString unavailableReason()
{
    if (!QFileInfo(busLauncher).isExecutable() || !QFileInfo(registry).isExecutable())
        return u"at-spi2-core is not installed (scripts/deps.sh installs it)"_qs;
    QProcess probe;
    probe.start(python, { u"-c"_qs, u"import pyatspi"_qs });
    if (!probe.waitForFinished(20000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return u"python3-pyatspi is not installed (scripts/deps.sh installs it)"_qs;
    return TrayLab::unavailableReason(true);
}

// Every node of a tree, depth first, each with its own fields.
void flatten(const QJsonObject &node, QList<QJsonObject> *nodes)
{
    nodes->append(node);
    for (const QJsonValue child : node.value(u"children").toArray())
        flatten(child.toObject(), nodes);
}

QStringList states(const QJsonObject &node)
{
    QStringList out;
    for (const QJsonValue s : node.value(u"states").toArray())
        out << s.toString();
    return out;
}

QString describe(const QJsonObject &node)
{
    return node.value(u"role").toString() + u" \"" + node.value(u"name").toString() + u"\" (" + states(node).join(u',')
        + u')';
}

} // namespace

class AccessibilityEndToEndTest : public QObject {
    Q_OBJECT

private:
    // The script's standard output, or none when it failed.
    std::optional<QByteArray> atspi(const XSession &x, const QStringList &arguments)
    {
        QProcess p;
        p.setProcessEnvironment(x.environment());
        p.start(python, QStringList { script() } + arguments);
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            return std::nullopt;
        }
        m_lastError = p.readAllStandardError();
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
        return p.readAllStandardOutput();
    }

    // The panel window's nodes as the tree has them now; empty while the panel is not in it.
    QList<QJsonObject> panelNodes(const XSession &x)
    {
        const std::optional<QByteArray> out = atspi(x, {});
        if (!out) return {};
        const QJsonObject app = QJsonDocument::fromJson(*out).object();
        for (const QJsonValue window : app.value(u"children").toArray()) {
            const QJsonObject w = window.toObject();
            if (w.value(u"role").toString() == u"frame" && states(w).contains(u"showing")) {
                QList<QJsonObject> nodes;
                flatten(w, &nodes);
                return nodes;
            }
        }
        return {};
    }

    static QList<QJsonObject> named(const QList<QJsonObject> &nodes, const QString &name)
    {
        QList<QJsonObject> out;
        for (const QJsonObject &n : nodes)
            if (n.value(u"name").toString() == name) out << n;
        return out;
    }

    QByteArray m_lastError;

private Q_SLOTS:
    void openPanelIsReadWithRolesNamesAndValues();
};

void AccessibilityEndToEndTest::openPanelIsReadWithRolesNamesAndValues()
{
    if (const QString reason = unavailableReason(); !reason.isEmpty()) QSKIP(qPrintable(reason));
    TrayLab stage;
    QString error;
    QVERIFY2(stage.start(&error) && stage.startSessionBus(&error), qPrintable(error));
    XSession &x = stage.x();
    // The accessibility bus, switched on as a desktop does when a screen reader runs; the
    // registry is started on it by activation.
    QVERIFY(x.launch(busLauncher, { u"--launch-immediately"_qs, u"--a11y=1"_qs }));
    x.setEnvironmentVariable(u"QT_ACCESSIBILITY"_qs, u"1"_qs);
    x.setEnvironmentVariable(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_qs, u"1"_qs);
    QVERIFY(stage.launch());
    const std::optional<XSession::Window> icon = stage.waitForIcon();
    VERIFY_ON_STAGE(stage, icon);

    // Closed, the panel is not in the tree.
    QVERIFY2(XSession::waitFor([&] { return atspi(x, {}).value_or("null") != "null"; }), m_lastError.constData());
    QVERIFY(panelNodes(x).isEmpty());

    // A click on the icon opens the panel, a popup under it.
    VERIFY_ON_STAGE(stage, stage.clickOpens(*icon));
    QList<QJsonObject> nodes;
    QVERIFY2(XSession::waitFor([&] { return !(nodes = panelNodes(x)).isEmpty(); }), m_lastError.constData());

    // Everything in the tree is on screen, and every control has a name.
    for (const QJsonObject &n : nodes) {
        QVERIFY2(states(n).contains(u"visible") && states(n).contains(u"showing"), qPrintable(describe(n)));
        QVERIFY2(!n.value(u"name").toString().isEmpty(), qPrintable(describe(n)));
        QVERIFY2(n.value(u"role").toString() != u"animation", qPrintable(describe(n))); // the loading spinner
    }

    struct Slider {
        QString name;
        double volume;
        QString description;
    };
    for (const Slider &s : { Slider { u"Living Room volume"_qs, 35, u"35 percent"_qs },
             Slider { u"Kitchen volume"_qs, 42, u"42 percent"_qs },
             Slider { u"Bedroom volume"_qs, 18, u"18 percent"_qs }, Slider { u"Office volume"_qs, 20, u"Muted"_qs } }) {
        const QList<QJsonObject> found = named(nodes, s.name);
        QVERIFY2(found.size() == 1, qPrintable(s.name));
        QCOMPARE(found[0].value(u"role").toString(), u"slider"_qs);
        QCOMPARE(found[0].value(u"value").toArray(), (QJsonArray { s.volume, 0.0, 100.0 }));
        QCOMPARE(found[0].value(u"description").toString(), s.description);
    }

    struct Control {
        QString role;
        QString name;
        QString description; // null: not compared
        int count;
    };
    for (const Control &c : {
             Control { u"push button"_qs, u"Pause Living Room + 2"_qs, u"Living Room + 2"_qs, 1 },
             Control { u"push button"_qs, u"Play Office"_qs, u"Office"_qs, 1 },
             // Only the group that plays music offers a next track; the TV room has its pills.
             Control { u"push button"_qs, u"Next Track"_qs, u"Living Room + 2"_qs, 1 },
             Control { u"check box"_qs, u"Speech Enhancement"_qs, u"On"_qs, 1 },
             Control { u"check box"_qs, u"Night Sound"_qs, u"Off"_qs, 1 },
             Control { u"push button"_qs, u"Mute Kitchen"_qs, {}, 1 },
             Control { u"push button"_qs, u"Unmute Office"_qs, {}, 1 },
             Control { u"panel"_qs, u"Living Room + 2"_qs, {}, 1 },
             Control { u"label"_qs, u"Tidewater Signals"_qs, {}, 1 },
             Control { u"push button"_qs, u"Refresh"_qs, {}, 1 },
             Control { u"push button"_qs, u"Quit Halvane"_qs, u"Ctrl+Q"_qs, 1 },
             // Hidden: the TV room's play/pause, the ungroup zone and the empty Other Rooms
             // section.
             Control { {}, u"Pause Bedroom"_qs, {}, 0 },
             Control { {}, u"Drop Here to Ungroup"_qs, {}, 0 },
             Control { {}, u"Other Rooms"_qs, {}, 0 },
         }) {
        const QList<QJsonObject> found = named(nodes, c.name);
        QVERIFY2(found.size() == c.count, qPrintable(c.name + u": " + QString::number(found.size())));
        if (c.count == 0) continue;
        QCOMPARE(found[0].value(u"role").toString(), c.role);
        if (!c.description.isNull()) QCOMPARE(found[0].value(u"description").toString(), c.description);
    }
    const auto checked = [&](const QString &name) { return states(named(nodes, name).value(0)).contains(u"checked"); };
    QVERIFY(checked(u"Speech Enhancement"_qs));
    QVERIFY(!checked(u"Night Sound"_qs));

    // A screen reader's actions reach the store, the slider and the pill tell it of their
    // change (what it speaks on), and the tree follows.
    QVERIFY2(atspi(x, { u"Kitchen volume"_qs, u"Increase"_qs, u"object:property-change:accessible-value"_qs }),
        m_lastError.constData());
    QVERIFY(XSession::waitFor([&] {
        const QJsonObject kitchen = named(nodes = panelNodes(x), u"Kitchen volume"_qs).value(0);
        return kitchen.value(u"value").toArray().first().toDouble() == 44
            && kitchen.value(u"description").toString() == u"44 percent";
    }));
    QVERIFY2(
        atspi(x, { u"Night Sound"_qs, u"Toggle"_qs, u"object:state-changed:checked"_qs }), m_lastError.constData());
    QVERIFY2(atspi(x, { u"Mute Kitchen"_qs, u"Press"_qs }), m_lastError.constData());
    QVERIFY(XSession::waitFor([&] {
        nodes = panelNodes(x);
        return checked(u"Night Sound"_qs)
            && named(nodes, u"Night Sound"_qs).value(0).value(u"description").toString() == u"On"
            && named(nodes, u"Unmute Kitchen"_qs).size() == 1
            && named(nodes, u"Kitchen volume"_qs).value(0).value(u"description").toString() == u"Muted";
    }));
}

QTEST_GUILESS_MAIN(AccessibilityEndToEndTest)
#include "tst_AccessibilityEndToEnd.moc"
