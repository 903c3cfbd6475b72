// SPDX-License-Identifier: GPL-3.0-or-later
#include "XSession.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

namespace {

// Runs Xvfb and programs on it, and looks at and operates their windows through command-line
// tools. start() or attach() sets the display first, and environment() then passes it to whatever
// is started. Programs that keep running go through launch() into m_processes, which owns them
// until stop() or the destructor; short-lived tools are waited for on the spot. visibleWindows()
// supplies the ids that grab() and property() take and the frames from which a point for click()
// can be worked out.
QString find(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

} // namespace

QString XSession::unavailableReason(bool withTray)
{
    // xwd, xprop and import are not asked for here; without them grab(), property() and
    // screenshot() return their failure values.
    QStringList needed { QStringLiteral("Xvfb"), QStringLiteral("xdotool"), QStringLiteral("xwininfo") };
    if (withTray) needed << QStringLiteral("trayer");
    QStringList missing;
    for (const QString &program : needed)
        if (find(program).isEmpty()) missing << program;
    if (missing.isEmpty()) return {};
    return QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "))
        + QStringLiteral(" (scripts/deps.sh installs them)");
}

XSession::XSession() = default;

XSession::~XSession()
{
    // The newest first, so the server (started first) goes last.
    while (!m_processes.empty())
        stop(m_processes.back().get());
}

// Only the abstract socket, which is the network namespace's own: without lock files, a
// server in each namespace takes the same first display number, and the socket files in
// /tmp/.X11-unix would be each other's.
bool XSession::start(const QSize &screen, QString *error)
{
    auto server = std::make_unique<QProcess>();
    // stdout must carry nothing but the display number; stderr stays apart for the error message.
    server->setProcessChannelMode(QProcess::SeparateChannels);
    // With -displayfd the server picks a free display and writes its number to the given
    // descriptor, here stdout. -noreset keeps it from resetting when its last client leaves, which
    // would otherwise happen between two short xdotool runs.
    server->start(find(QStringLiteral("Xvfb")),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"),
            QStringLiteral("tcp"), QStringLiteral("-nolisten"), QStringLiteral("unix"), QStringLiteral("-noreset") });
    // Only a borrowed pointer; the list owns the process. It is added before the wait, so a failed
    // start is cleaned up as well.
    m_server = server.get();
    m_processes.push_back(std::move(server));
    if (!m_server->waitForStarted(5000)) {
        *error = QStringLiteral("Xvfb did not start");
        return false;
    }
    QByteArray number;
    // The number may come in pieces: "1" and then "2\n" is display 12. The loop also ends when the
    // server exits or stays silent for ten seconds.
    while (!number.contains('\n') && m_server->waitForReadyRead(10000))
        number += m_server->readAllStandardOutput();
    if (number.trimmed().isEmpty()) {
        *error = QStringLiteral("Xvfb gave no display number: ")
            + QString::fromLocal8Bit(m_server->readAllStandardError());
        return false;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    return true;
}

bool XSession::startTray(QString *error, std::optional<QRgb> background)
{
    QStringList arguments { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
        QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
        QStringLiteral("24"), QStringLiteral("--SetDockType"), QStringLiteral("true") };
    // The mask drops the alpha byte and the padding keeps leading zeros: 0xff002b36 becomes
    // 0x002b36.
    if (background) // trayer paints its tint at full strength with alpha 0
        arguments << QStringLiteral("--transparent") << QStringLiteral("true") << QStringLiteral("--alpha")
                  << QStringLiteral("0") << QStringLiteral("--tint")
                  << QStringLiteral("0x%1").arg(*background & 0xffffff, 6, 16, QLatin1Char('0'));
    else
        arguments << QStringLiteral("--transparent") << QStringLiteral("false");
    m_tray = launch(find(QStringLiteral("trayer")), arguments);
    if (!m_tray) {
        *error = QStringLiteral("trayer did not start");
        return false;
    }
    // trayer names its panel window "panel".
    if (!waitFor([this] { return !visibleWindows(QStringLiteral("panel")).isEmpty(); })) {
        *error = QStringLiteral("trayer's panel did not appear: ")
            + QString::fromLocal8Bit(m_tray->readAllStandardError());
        return false;
    }
    return true;
}

void XSession::stopTray()
{
    if (m_tray) stop(m_tray);
    // stop() has destroyed the process object, so the pointer must not be kept.
    m_tray = nullptr;
}

QProcessEnvironment XSession::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Toolkits could prefer a Wayland display to this one, and an inherited XAUTHORITY belongs to
    // another server.
    for (const QString &name : { QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("XAUTHORITY") })
        env.remove(name);
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A fixed path in this session's own directory instead of an unset variable, for which libdbus
    // might find or launch a bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-bus")));
    // Last, so that a bus address given to setEnvironmentVariable() replaces the one above.
    env.insert(m_extra);
    return env;
}

void XSession::setEnvironmentVariable(const QString &name, const QString &value)
{
    m_extra.insert(name, value);
}

QProcess *XSession::launch(const QString &program, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    // The environment is fixed here: variables added later reach only programs launched after
    // them.
    process->setProcessEnvironment(environment());
    process->start(program, arguments);
    if (!process->waitForStarted(5000)) return nullptr;
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

// Also destroys the QProcess, so the caller's pointer is dead afterwards. A pointer that is not in
// the list is ignored. It can block for about ten seconds, five for each signal.
void XSession::stop(QProcess *process)
{
    const auto it = std::find_if(m_processes.begin(), m_processes.end(),
        [process](const std::unique_ptr<QProcess> &p) { return p.get() == process; });
    if (it == m_processes.end()) return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate(); // by pid
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    if (process == m_server) m_server = nullptr;
    m_processes.erase(it);
}

std::optional<QString> XSession::output(const QString &program, const QStringList &arguments) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(find(program), arguments);
    // A program that is not installed ends here too: its path is empty, the start fails and the
    // wait returns false.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    // Keeps failure apart from success without output, which gives an empty string. click() and
    // key() rely on that, as they look only at whether there is a value.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

std::optional<QString> XSession::xdotool(const QStringList &arguments) const
{
    const std::optional<QString> out = output(QStringLiteral("xdotool"), arguments);
    return out ? std::optional<QString>(out->trimmed()) : std::nullopt;
}

std::optional<QString> XSession::xwininfo(const QStringList &arguments) const
{
    return output(QStringLiteral("xwininfo"), arguments);
}

// From the whole window tree, so that windows embedded in others (tray icons) are found too.
QList<XSession::Window> XSession::visibleWindows(const QString &name) const
{
    QList<Window> windows;
    const std::optional<QString> tree = xwininfo({ QStringLiteral("-root"), QStringLiteral("-tree") });
    // A failed query looks the same as no window, so a caller that polls simply tries again.
    if (!tree) return windows;
    // "     0x400016 "Halvane": ("halvane" "halvane")  22x22+0+0  +1257+1"
    static const QRegularExpression line(QStringLiteral(
        R"re(^\s*(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+?(-?\d+)\+?(-?\d+)\s*$)re"));
    for (const QString &text : tree->split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch() || m.captured(2) != name) continue;
        // The tree lists unmapped windows too. IsViewable means that the window and its ancestors
        // are mapped. A window that vanished since the first query gives no answer and is skipped.
        const std::optional<QString> info = xwininfo({ QStringLiteral("-id"), m.captured(1) });
        if (!info || !info->contains(QStringLiteral("Map State: IsViewable"))) continue;
        // For the sample line above this gives QRect(1257, 1, 22, 22): the size, and the absolute
        // position at the end of the line. The offset within the parent is matched but not used.
        windows.append({ m.captured(1),
            QRect(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(3).toInt(), m.captured(4).toInt()) });
    }
    return windows;
}

std::optional<QString> XSession::property(const QString &windowID, const QString &name) const
{
    return output(QStringLiteral("xprop"), { QStringLiteral("-id"), windowID, name });
}

// Move and click go in one xdotool run, in that order. True means that xdotool succeeded, not that
// a window reacted.
bool XSession::click(QPoint point, int button) const
{
    return xdotool({ QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                       QStringLiteral("click"), QString::number(button) })
        .has_value();
}

bool XSession::key(const QString &keys) const
{
    return xdotool({ QStringLiteral("key"), keys }).has_value();
}

QImage XSession::grab(const QString &windowID) const
{
    QProcess xwd;
    xwd.setProcessEnvironment(environment());
    xwd.start(find(QStringLiteral("xwd")), { QStringLiteral("-id"), windowID, QStringLiteral("-silent") });
    if (!xwd.waitForFinished(10000) || xwd.exitCode() != 0) return {};
    const QByteArray dump = xwd.readAllStandardOutput();
    // XWD: a header of big-endian 32-bit fields, the window name, the colour map, the pixels.
    const auto field = [&](int index) -> quint32 {
        // The index counts 32-bit fields, so field 4 starts at byte 16. A field beyond the end of
        // the dump reads as 0; an empty dump thus gives width 0 and is turned down below.
        const int at = index * 4;
        if (dump.size() < at + 4) return 0;
        const auto *b = reinterpret_cast<const uchar *>(dump.constData() + at);
        // Put together by shifts, so the host's byte order does not matter: 00 00 05 00 is 1280.
        return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
    };
    const quint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const quint32 bytesPerLine = field(12), colours = field(19);
    // Xvfb's depth-24 screens keep each pixel in 4 bytes, whatever bits_per_pixel says.
    const quint32 bytesPerPixel = width ? bytesPerLine / width : 0;
    // A window 22 wide with 88 bytes per line has 4 bytes per pixel and is accepted.
    if (bytesPerPixel != 4 || height == 0) return {};
    // The header size includes the window name, and each colour map entry takes 12 bytes: a header
    // of 108 with 256 colours puts the pixels at 108 + 3072 = 3180.
    const qsizetype pixels = qsizetype(headerSize) + qsizetype(colours) * 12;
    // The loop below reads without checks of its own, so the rows must be known to be there.
    if (dump.size() < pixels + qsizetype(bytesPerLine) * height) return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const auto *p
                = reinterpret_cast<const uchar *>(dump.constData() + pixels + qsizetype(bytesPerLine) * y + x * 4);
            // Byte order 0 means least significant byte first: 36 2b 00 00 is 0x00002b36.
            const quint32 v = byteOrder == 0 ? (quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0])
                                             : (quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]);
            // The top byte of a depth-24 pixel is no colour, so it is replaced by full opacity.
            image.setPixel(x, y, 0xff000000u | (v & 0xffffff));
        }
    return image;
}

bool XSession::screenshot(const QString &path) const
{
    const QString import = find(QStringLiteral("import"));
    if (import.isEmpty()) return false;
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(import, { QStringLiteral("-window"), QStringLiteral("root"), path });
    return process.waitForFinished(20000) && process.exitCode() == 0;
}

// The condition is tested before the deadline, so even a zero timeout tests it once. The limit
// does not interrupt a running condition, and a slow one can overrun it.
bool XSession::waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    for (;;) {
        if (condition()) return true;
        if (deadline.hasExpired()) return false;
        // Sleeps without running the event loop. A condition that needs process output has to
        // fetch it itself, as WestonSession::start() does with waitForReadyRead().
        QThread::msleep(20);
    }
}
