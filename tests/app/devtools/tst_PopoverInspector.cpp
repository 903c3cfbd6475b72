// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLineOptions.h"
#include "devtools/PopoverInspector.h"
#include "panel/GroupListModel.h"
#include "panel/MenuBarController.h"
#include "panel/PanelPresenter.h"
#include "panel/PanelWindow.h"
#include "RecordingTransport.h"
#include "store/DemoData.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"
#include "VirtualClock.h"
#include "XSession.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// Checks the popover inspector: which directory it takes from the command line, the exact text of
// its report, and the script it plays. That script opens the panel, takes a speaker out of its
// group, joins it again, closes the panel and ends the program. The in-process runs use Fixture,
// where run() only starts the script and finish() has to move the virtual clock for the later
// steps to happen; the end is counted instead of quitting. The last test starts the real program
// on an X server, where captures are possible.
Q_DECLARE_METATYPE(PopoverInspector::WindowFacts)

namespace {

// In the order of the steps, which is also the name order that pngsIn() returns.
const QStringList pngNames { u"1-open.png"_qs, u"2-after-ungroup.png"_qs, u"3-after-join.png"_qs };

QString readReport(const QString &dir)
{
    QFile file(QDir(dir).filePath(u"hierarchy.txt"_qs));
    // A visible marker instead of an empty string lets a failed comparison show that the report
    // was never written.
    if (!file.open(QIODevice::ReadOnly)) return u"<missing>"_qs;
    return QString::fromUtf8(file.readAll());
}

// The "== step" lines of a report, in order.
QStringList steps(const QString &report)
{
    QStringList found;
    // Cuts the three characters of the marker: "== 1-open" gives "1-open".
    for (const QString &line : report.split(u'\n'))
        if (line.startsWith(u"== "_qs)) found.append(line.mid(3));
    return found;
}

QStringList pngsIn(const QString &dir)
{
    return QDir(dir).entryList({ u"*.png"_qs }, QDir::Files, QDir::Name);
}

SonosSpeaker speaker(const QString &id, const QString &name, int host)
{
    // The host number completes an address from a range reserved for documentation, so no real
    // device is meant.
    return SonosSpeaker(id, name, u"192.0.2.%1"_qs.arg(host), 30);
}

// The tray program's graph on a recording backend and virtual time, with the inspector's
// end observed instead of quitting.
struct Fixture {
    VirtualClock clock;
    // The store owns the transport; this pointer only observes it and is valid as long as the
    // store lives.
    RecordingTransport *backend = nullptr;
    std::unique_ptr<SonosStore> store;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<AppUpdater> updater;
    std::unique_ptr<MenuBarController> controller;
    int terminations = 0;

    explicit Fixture(QList<SonosGroup> groups)
    {
        auto transport = std::make_unique<RecordingTransport>(clock, std::move(groups));
        // Taken before the move below, which leaves transport empty.
        backend = transport.get();
        store = std::make_unique<SonosStore>(std::move(transport), clock);
        updater = std::make_unique<AppUpdater>(u"1.2.0"_qs, AppUpdater::State::idle(), true, clock);
        controller = std::make_unique<MenuBarController>(store.get(), updater.get(), clock);
        // Watches the group model during every run and turns a broken model rule, such as a wrong
        // row signal, into a test failure.
        tester = std::make_unique<QAbstractItemModelTester>(controller->panelWindow()->presenter()->groupModel(),
            QAbstractItemModelTester::FailureReportingMode::QtTest);
        controller->setTrayAvailability([] { return true; }, [](const QString &) {});
        store->refresh(true);
        QCoreApplication::processEvents();
        // The refresh above leaves its own calls in the record. Clearing them means that
        // commands() later holds only what the inspector caused.
        backend->clearCalls();
    }
    ~Fixture() { controller.reset(); }

    void run(const QString &dir)
    {
        PopoverInspector::runIfRequested(store.get(), controller.get(), clock,
            CommandLineOptions::parse({ u"halvane"_qs, u"--inspect-popover"_qs, dir }), [this] { ++terminations; });
    }
    // Long enough for the whole script (0.8 + 0.5 + 0.8 + 0.8 s), in small steps so the
    // panel's own events are delivered on the way.
    void finish()
    {
        // Forty steps of 100 ms give 4 s, enough for the script's 2.9 s. The loop stops at the
        // first termination, and when none comes it ends after the full 4 s.
        for (int i = 0; i < 40 && terminations == 0; ++i) {
            clock.advance(100ms);
            QCoreApplication::processEvents();
        }
    }
};

} // namespace

class PopoverInspectorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outputDirectory_data();
    void outputDirectory();
    void reportBlock_data();
    void reportBlock();
    void describesThePanelWindow();
    void notRequested();
    void offscreenRunReportsWithoutCaptures();
    void twoSpeakerGroupStopsAfterTheUngroup();
    void noMultiSpeakerGroup();
    void demoRunUnderXvfb();
};

void PopoverInspectorTest::outputDirectory_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("directory"); // relative to the current directory; empty: none

    QTest::newRow("absent") << QStringList { u"halvane"_qs, u"--demo"_qs } << QString();
    // Without a value the directory falls back to inspect-shots.
    QTest::newRow("last") << QStringList { u"halvane"_qs, u"--demo"_qs, u"--inspect-popover"_qs }
                          << u"inspect-shots"_qs;
    QTest::newRow("with a directory") << QStringList { u"halvane"_qs, u"--inspect-popover"_qs, u"shots/a"_qs }
                                      << u"shots/a"_qs;
    // The next argument is taken as the directory whatever it looks like, even when it is another
    // option.
    QTest::newRow("followed by a flag") << QStringList { u"halvane"_qs, u"--inspect-popover"_qs, u"--demo"_qs }
                                        << u"--demo"_qs;
    QTest::newRow("first occurrence") << QStringList { u"halvane"_qs, u"--inspect-popover"_qs, u"one"_qs,
        u"--inspect-popover"_qs, u"two"_qs }
                                      << u"one"_qs;
    QTest::newRow("= form") << QStringList { u"halvane"_qs, u"--inspect-popover=x"_qs } << u"x"_qs;
    // The option's name has to match exactly, in length and in case.
    QTest::newRow("longer") << QStringList { u"halvane"_qs, u"--inspect-popovers"_qs, u"x"_qs } << QString();
    QTest::newRow("other case") << QStringList { u"halvane"_qs, u"--Inspect-Popover"_qs, u"x"_qs } << QString();
}

void PopoverInspectorTest::outputDirectory()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, directory);
    const std::optional<QString> found = PopoverInspector::outputDirectory(CommandLineOptions::parse(arguments));
    if (directory.isEmpty()) {
        QVERIFY(!found);
        return;
    }
    QVERIFY(found);
    // A relative directory is resolved against the current one.
    QCOMPARE(*found, QDir::current().absoluteFilePath(directory));

    // An absolute directory is taken as it is.
    const qsizetype at = arguments.indexOf(u"--inspect-popover"_qs) + 1;
    // Some rows have no separate value to replace. In the "=" form indexOf() finds nothing and -1
    // + 1 gives 0; when the option comes last, the index equals the size.
    if (at == 0 || at == arguments.size()) return;
    const QString absolute = QDir::tempPath() + u"/elsewhere"_qs;
    arguments.replace(at, absolute);
    QCOMPARE(PopoverInspector::outputDirectory(CommandLineOptions::parse(arguments)).value_or(QString()), absolute);
}

void PopoverInspectorTest::reportBlock_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<PopoverInspector::WindowFacts>("facts");
    QTest::addColumn<bool>("captured");
    QTest::addColumn<QString>("block");

    // The frame is written as width x height + x + y, so QRect(1560, 30, 320, 412) becomes
    // 320x412+1560+30. Each block begins with a line break, which sets it apart from the one
    // before.
    QTest::newRow("open, captured")
        << u"1-open"_qs
        << PopoverInspector::WindowFacts { u"PanelWindow"_qs, QRect(1560, 30, 320, 412), true, false, true, 9 } << true
        << u"\n== 1-open\nPanelWindow frame=320x412+1560+30 visible=true opaque=false shadow=true level=9\ncaptured=true\n"_qs;
    QTest::newRow("not captured")
        << u"2-after-ungroup"_qs
        << PopoverInspector::WindowFacts { u"PanelWindow"_qs, QRect(0, 0, 320, 120), false, true, false, 1 } << false
        << u"\n== 2-after-ungroup\nPanelWindow frame=320x120+0+0 visible=false opaque=true shadow=false level=1\ncaptured=false\n"_qs;
    // The plus signs are fixed separators and a negative coordinate keeps its own sign, hence
    // "+-400".
    QTest::newRow("left of the primary screen")
        << u"3-after-join"_qs
        << PopoverInspector::WindowFacts { u"QWindow"_qs, QRect(-400, 10, 320, 200), true, true, true, 9 } << true
        << u"\n== 3-after-join\nQWindow frame=320x200+-400+10 visible=true opaque=true shadow=true level=9\ncaptured=true\n"_qs;
}

void PopoverInspectorTest::reportBlock()
{
    QFETCH(QString, step);
    QFETCH(PopoverInspector::WindowFacts, facts);
    QFETCH(bool, captured);
    QFETCH(QString, block);
    QCOMPARE(PopoverInspector::reportBlock(step, facts, captured), block);
}

void PopoverInspectorTest::describesThePanelWindow()
{
    Fixture f(DemoData::sampleGroups());
    // No window is a valid input and gives default facts.
    QVERIFY(PopoverInspector::describe(nullptr) == PopoverInspector::WindowFacts());
    f.controller->open(QRect(600, 0, 22, 22));
    // The facts are read only once the window is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(f.controller->panelWindow()));
    const PopoverInspector::WindowFacts facts = PopoverInspector::describe(f.controller->panelWindow());
    QCOMPARE(facts.className, u"PanelWindow"_qs);
    QCOMPARE(facts.frame, f.controller->panelWindow()->frameGeometry());
    QCOMPARE(facts.frame.width(), 320);
    QVERIFY(facts.visible);
    // The level is the number of the Qt window type: 9 for a popup.
    QCOMPARE(facts.level, int(Qt::Popup));
    f.controller->close();
    // The window object outlives the closing and can still be described.
    QVERIFY(!PopoverInspector::describe(f.controller->panelWindow()).visible);
}

void PopoverInspectorTest::notRequested()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString before = QDir::currentPath();
    // The default output directory is relative, so anything written by mistake would land in this
    // empty folder and be found below.
    QDir::setCurrent(work.path());
    Fixture f(DemoData::sampleGroups());
    PopoverInspector::runIfRequested(f.store.get(), f.controller.get(), f.clock,
        CommandLineOptions::parse({ u"halvane"_qs, u"--demo"_qs }), [&f] { ++f.terminations; });
    // As nothing ends the run, this plays the full 4 s and gives a wrongly started script time to
    // show itself.
    f.finish();
    // Restored before the checks, because a failing check returns at once and would leave the
    // other tests in a folder that is about to be deleted.
    QDir::setCurrent(before);
    QCOMPARE(f.terminations, 0);
    QVERIFY(!f.controller->isOpen());
    QVERIFY(f.backend->commands().isEmpty());
    QVERIFY(QDir(work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// Under the offscreen platform the window system gives no pixels: every step is reported,
// none captured, and the script still regroups, closes the panel and ends the program.
void PopoverInspectorTest::offscreenRunReportsWithoutCaptures()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString dir = work.filePath(u"deep/shots"_qs); // made with its parents
    Fixture f(DemoData::sampleGroups());
    const SonosGroup *first = nullptr;
    for (const SonosGroup &group : f.store->groups())
        if (group.isMultiSpeaker() && !first) first = &group;
    QVERIFY(first);
    // The speaker and the coordinator's ID are copied before the run, since the regrouping changes
    // the store's groups; the pointer is not used after that.
    const SonosSpeaker moved = first->members.last();
    const QString home = first->coordinatorID;

    f.run(dir);
    QVERIFY(QDir(dir).exists());
    QCOMPARE(f.terminations, 0); // returns at once
    f.finish();

    QCOMPARE(f.terminations, 1);
    QVERIFY(!f.controller->isOpen());
    const QString report = readReport(dir);
    QCOMPARE(steps(report), (QStringList { u"1-open"_qs, u"2-after-ungroup"_qs, u"3-after-join"_qs }));
    // One line for each of the three steps.
    QCOMPARE(report.count(u"\ncaptured=false\n"_qs), 3);
    QVERIFY(report.contains(u"\nPanelWindow frame="_qs));
    QVERIFY(pngsIn(dir).isEmpty());
    // The moved speaker went to play alone and then back to the group it came from (the
    // first group with more than one speaker once it had left).
    QCOMPARE(f.backend->commands(),
        (QStringList { u"ungroup %1"_qs.arg(moved.ip), u"joinGroup %1 %2"_qs.arg(moved.ip, home) }));
}

void PopoverInspectorTest::twoSpeakerGroupStopsAfterTheUngroup()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Once Patio has left, Kitchen is alone too. No group with several speakers remains to join,
    // so the script ends after its second step.
    Fixture f({
        SonosGroup(u"RINCON_A"_qs,
            { speaker(u"RINCON_A"_qs, u"Kitchen"_qs, 21), speaker(u"RINCON_B"_qs, u"Patio"_qs, 22) },
            TransportState::playing, NowPlaying()),
        SonosGroup(u"RINCON_C"_qs, { speaker(u"RINCON_C"_qs, u"Office"_qs, 23) }, TransportState::paused, NowPlaying()),
    });
    f.run(dir.path());
    f.finish();
    QCOMPARE(f.terminations, 1);
    QCOMPARE(steps(readReport(dir.path())), (QStringList { u"1-open"_qs, u"2-after-ungroup"_qs }));
    QCOMPARE(f.backend->commands(), QStringList { u"ungroup 192.0.2.22"_qs });
    QVERIFY(!f.controller->isOpen());
}

void PopoverInspectorTest::noMultiSpeakerGroup()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // With nobody to take out of a group, the script reports the open panel, sends no command and
    // still ends.
    Fixture f({ SonosGroup(
        u"RINCON_C"_qs, { speaker(u"RINCON_C"_qs, u"Office"_qs, 23) }, TransportState::paused, NowPlaying()) });
    f.run(dir.path());
    f.finish();
    QCOMPARE(f.terminations, 1);
    QCOMPARE(steps(readReport(dir.path())), QStringList { u"1-open"_qs });
    QVERIFY(f.backend->commands().isEmpty());
}

// The real program in demo mode on an X server with a tray: three captures and the report,
// and the process ends by itself.
void PopoverInspectorTest::demoRunUnderXvfb()
{
    // A machine without the needed X tools skips this test instead of failing it.
    if (const QString reason = XSession::unavailableReason(true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    XSession session;
    QString error;
    QVERIFY2(session.start(QSize(1280, 800), &error), qPrintable(error));
    // The tray has to run before the program starts, so that the program finds one.
    QVERIFY2(session.startTray(&error), qPrintable(error));
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString dir = work.filePath(u"shots"_qs);
    QProcess *halvane = session.launch(
        QStringLiteral(HALVANE_BINARY_DIR) + u"/HalvaneApp/halvane"_qs, { u"--demo"_qs, u"--inspect-popover"_qs, dir });
    // The real program runs on real time, so the limit is far above the script's 2.9 s.
    QVERIFY(halvane->waitForFinished(60000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(halvane->exitStatus(), QProcess::NormalExit);
    QCOMPARE(halvane->exitCode(), 0);

    QCOMPARE(pngsIn(dir), pngNames);
    for (const QString &name : pngNames) {
        const QImage image(QDir(dir).filePath(name));
        QVERIFY2(!image.isNull(), qPrintable(name));
        // The panel is 320 wide; a capture may be larger but not smaller.
        QVERIFY2(image.width() >= 320, qPrintable(name));
    }
    const QString report = readReport(dir);
    QCOMPARE(steps(report), (QStringList { u"1-open"_qs, u"2-after-ungroup"_qs, u"3-after-join"_qs }));
    QCOMPARE(report.count(u"\ncaptured=true\n"_qs), 3);
    // The spaces around the words tie the match to the facts line of each step.
    QCOMPARE(report.count(u" visible=true "_qs), 3);
}

// The panel is a real window, so the tests need a QApplication.
QTEST_MAIN(PopoverInspectorTest)
#include "tst_PopoverInspector.moc"
