// SPDX-License-Identifier: GPL-3.0-or-later
#include "WestonSession.h"

#include "XSession.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstdlib>

namespace {

// Runs weston in a runtime directory of its own, starts clients against it, takes screenshots and
// measures the panel on them. start() has to come first: environment() builds on what was given to
// weston there, and launch() and screenshot() both use environment(). What weston says while
// starting gathers in m_said, which yields XWayland's display and explains failures. findPanel()
// needs no session and works on a given image.
const QString socketName = QStringLiteral("wayland-halvane");

} // namespace

QString WestonSession::unavailableReason(bool xwayland)
{
    QStringList missing;
    for (const QString &program : { QStringLiteral("weston"), QStringLiteral("weston-screenshooter") })
        if (QStandardPaths::findExecutable(program).isEmpty()) missing << program;
    if (xwayland && QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty())
        missing << QStringLiteral("Xwayland");
    if (missing.isEmpty()) return {};
    return QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "))
        + QStringLiteral(" (scripts/deps.sh installs them)");
}

WestonSession::WestonSession()
{
    // Mode 0700, as the XDG specification demands of a runtime directory.
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

WestonSession::~WestonSession()
{
    // A process that ignores SIGTERM for five seconds is killed; one that never started is
    // skipped.
    const auto end = [](QProcess &process) {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate(); // by pid
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    };
    // The clients, newest first, before their compositor.
    for (auto it = m_clients.rbegin(); it != m_clients.rend(); ++it)
        end(**it);
    end(m_weston);
}

bool WestonSession::start(QString *error, bool xwayland)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these, weston and its clients cannot pick up the display of the desktop the test
    // runs on. environment() puts back the two display variables with this session's values.
    for (const QString &variable : { QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
             QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("XAUTHORITY") })
        env.remove(variable);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_weston.setProcessEnvironment(env);
    // One stream for both channels, so the search for XWayland's display below need not know which
    // of them weston writes to.
    m_weston.setProcessChannelMode(QProcess::MergedChannels);
    // --debug offers the screenshooter to any client.
    QStringList arguments { QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
        QStringLiteral("--width=1024"), QStringLiteral("--height=768"), QStringLiteral("--socket=") + socketName,
        QStringLiteral("--idle-time=0"), QStringLiteral("--debug") };
    if (xwayland) arguments << QStringLiteral("--xwayland");
    m_weston.start(QStandardPaths::findExecutable(QStringLiteral("weston")), arguments);
    if (!m_weston.waitForStarted(5000)) {
        *error = QStringLiteral("weston did not start");
        return false;
    }
    // weston creates its socket under this name in XDG_RUNTIME_DIR, so the file's existence serves
    // as the sign that it is up.
    const QString socket = QDir(m_runtime.path()).filePath(socketName);
    // XWayland's display is said once weston listens for X clients for it.
    static const QRegularExpression listening(QStringLiteral(R"(xserver listening on display (:\d+))"));
    const bool ready = XSession::waitFor([&] {
        // Lets QProcess take in output without an event loop. The short limit matters when weston
        // is silent: the socket must still be looked for.
        m_weston.waitForReadyRead(20);
        // Gathered rather than matched piece by piece, since one read may end in the middle of the
        // line.
        m_said += m_weston.readAll();
        if (xwayland && m_display.isEmpty())
            if (const QRegularExpressionMatch m = listening.match(QString::fromLocal8Bit(m_said)); m.hasMatch())
                m_display = m.captured(1);
        return QFile::exists(socket) && (!xwayland || !m_display.isEmpty());
    });
    if (!ready) *error = QStringLiteral("weston did not come up: ") + QString::fromLocal8Bit(m_said.right(2000));
    return ready;
}

QProcessEnvironment WestonSession::environment() const
{
    // Carries over the private runtime directory and the removals made in start().
    QProcessEnvironment env = m_weston.processEnvironment();
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), socketName);
    // A path in the private directory instead of an unset variable, because libdbus may look for a
    // bus or launch one when it has no address.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + QDir(m_runtime.path()).filePath(QStringLiteral("no-bus")));
    env.insert(QStringLiteral("QT_IM_MODULE"), QStringLiteral("none"));
    if (!m_display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), m_display);
    // Under a sanitizer the clients unwind fast and keep no leak check (nothing here reads it):
    // on Wayland the panel draws with Mesa's GL, whose shader compiler allocates so much that
    // full stacks take minutes.
    if (const QString asan = env.value(QStringLiteral("ASAN_OPTIONS")); !asan.isEmpty())
        env.insert(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral(":fast_unwind_on_malloc=1:detect_leaks=0"));
    // Last, so that a test's own variables win over the ones set above.
    env.insert(m_extra);
    return env;
}

// The session keeps ownership of the returned process, so callers must not delete it. Null means
// that the program did not start within five seconds; nothing is kept of it then.
QProcess *WestonSession::launch(const QString &program, const QStringList &arguments, const QString &outputFile)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    process->setProcessChannelMode(QProcess::MergedChannels);
    if (!outputFile.isEmpty()) process->setStandardOutputFile(outputFile);
    process->start(program, arguments);
    if (!process->waitForStarted(5000)) return nullptr;
    m_clients.push_back(std::move(process));
    return m_clients.back().get();
}

QImage WestonSession::screenshot()
{
    // It writes wayland-screenshot-<time>.png into its working directory.
    const QString dir = QDir(m_runtime.path()).filePath(QStringLiteral("shot-%1").arg(++m_shots));
    // A fresh directory for each shot, so the PNG found below can only come from this call.
    if (!QDir().mkpath(dir)) return {};
    QProcess shooter;
    shooter.setProcessEnvironment(environment());
    shooter.setWorkingDirectory(dir);
    shooter.start(QStandardPaths::findExecutable(QStringLiteral("weston-screenshooter")), {});
    // On a time-out the second wait lets the killed process end before its QProcess is destroyed.
    if (!shooter.waitForFinished(20000)) {
        shooter.kill();
        shooter.waitForFinished();
        return {};
    }
    const QStringList files = QDir(dir).entryList({ QStringLiteral("*.png") }, QDir::Files);
    return files.isEmpty() ? QImage() : QImage(QDir(dir).filePath(files.constFirst()));
}

QByteArray WestonSession::diagnosis() const
{
    QByteArray text = "weston: " + m_said.right(1500);
    // readAll() consumes what it returns, so a second diagnosis shows only what the clients have
    // written since.
    for (const auto &client : m_clients)
        text += "\n" + client->program().toLocal8Bit() + ": " + client->readAll().right(1500);
    return text;
}

// The first pass finds the box around the background colour, the second counts inside it. Without
// a background pixel the box stays null, the second pass has no rows, and both counts are 0.
PanelPicture findPanel(const QImage &screen)
{
    // RGB32 pixels read back with alpha 0xff, as qRgb() makes them, so whole values can be
    // compared.
    const QImage image = screen.convertToFormat(QImage::Format_RGB32);
    const QRgb background = qRgb(0xF3, 0xF3, 0xF4); // the light panel's
    const QColor accent(0x00, 0x6F, 0xE6);
    QRect frame;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == background) frame |= QRect(x, y, 1, 1);
    PanelPicture picture { frame };
    bool inLine = false;
    for (int y = frame.top(); y <= frame.bottom(); ++y) {
        int dark = 0;
        for (int x = frame.left(); x <= frame.right(); ++x) {
            const QColor c(image.pixel(x, y));
            // Lightness is the mean of the largest and smallest channel. The accent has (230 + 0)
            // / 2 = 115, so the limit of 110 keeps the discs from counting as text.
            if (c.lightness() < 110) ++dark;
            // The sum of the channel differences: (10, 120, 220) is 10 + 9 + 10 = 29 away and
            // counts, while a blend halfway to the background is far beyond 40.
            const int distance = std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green())
                + std::abs(c.blue() - accent.blue());
            if (distance < 40) ++picture.accentPixels;
        }
        // A line of text: a run of rows with dark pixels.
        const bool text = dark >= 2;
        // Counts where a run begins: rows with 0, 3, 5, 1 and 4 dark pixels make two lines, as the
        // row with 1 ends the first.
        if (text && !inLine) ++picture.textLines;
        inLine = text;
    }
    return picture;
}
