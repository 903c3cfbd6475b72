// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/DisplayChoice.h"

#include <QRegularExpression>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace DisplayChoice {

namespace {

// Picks the Qt platform by trying the sockets that the environment names. current() reads the
// variables, choose() turns them into socket paths with x11Socket() and waylandSocket() and asks a
// probe, such as socketAccepts(), whether someone listens there. The result is a platform, an
// error to print, or neither when the user has set a platform. ApplicationArguments then carries
// the platform into the argument list, so it has to be built before the QApplication.
const QString noSession = QStringLiteral(
    "Halvane: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); the tray icon needs one. "
    "For a text report of the household, run halvane --probe.");

} // namespace

ApplicationArguments::ApplicationArguments(int argc, char **argv, const std::optional<QString> &platform)
    : m_values(argv, argv + argc)
{
    // m_added owns the bytes that m_values points into, so it must not change after the loop
    // below. The strings from argv are only pointed to, not copied.
    if (platform) m_added = { QByteArrayLiteral("-platform"), platform->toLocal8Bit() };
    for (QByteArray &added : m_added)
        m_values.push_back(added.data());
    // Counted before the closing null goes in: one argument plus "-platform xcb" gives a count of
    // 3 and a vector of 4.
    m_count = int(m_values.size());
    m_values.push_back(nullptr); // argv[argc], as a C program's
}

Environment current()
{
    return { qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
        qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("XDG_RUNTIME_DIR") };
}

std::optional<QString> x11Socket(const QString &display)
{
    // ":1.0" gives X1, as the screen number plays no part in the socket's name. "host:0" does not
    // match and counts as remote.
    static const QRegularExpression local(QStringLiteral(R"(^(?:unix)?:(\d+)(?:\.\d+)?$)"));
    const QRegularExpressionMatch m = local.match(display);
    if (!m.hasMatch()) return std::nullopt;
    return QStringLiteral("/tmp/.X11-unix/X") + m.captured(1);
}

std::optional<QString> waylandSocket(const QString &waylandDisplay, const QString &runtimeDirectory)
{
    if (waylandDisplay.isEmpty()) return std::nullopt;
    if (waylandDisplay.startsWith(u'/')) return waylandDisplay;
    // A relative name means nothing without the runtime directory, so the compositor then counts
    // as not reachable.
    if (runtimeDirectory.isEmpty()) return std::nullopt;
    return runtimeDirectory + u'/' + waylandDisplay;
}

Choice choose(const Environment &environment, const SocketProbe &accepts)
{
    if (!environment.qpaPlatform.isEmpty()) return {}; // the user's choice, tried by Qt as it is
    if (environment.display.isEmpty() && environment.waylandDisplay.isEmpty()) return { std::nullopt, noSession };

    bool x11 = false;
    // An empty DISPLAY must not get to x11Socket(): it would yield no socket and pass for a remote
    // display.
    if (!environment.display.isEmpty()) {
        const std::optional<QString> socket = x11Socket(environment.display);
        // A remote display has no socket here; Qt tries it. A local one listens on a file or,
        // on Linux, in the abstract namespace.
        x11 = !socket || accepts(*socket) || accepts(u'@' + *socket);
    }
    const std::optional<QString> compositor = waylandSocket(environment.waylandDisplay, environment.runtimeDirectory);
    const bool wayland = compositor && accepts(*compositor);
    // X11 wins when both answer, which is what sends a Wayland session with XWayland through xcb.
    if (x11) return { QStringLiteral("xcb"), std::nullopt };
    if (wayland) return { QStringLiteral("wayland"), std::nullopt };

    QStringList tried;
    if (!environment.display.isEmpty()) tried << QStringLiteral("DISPLAY=") + environment.display;
    if (!environment.waylandDisplay.isEmpty()) tried << QStringLiteral("WAYLAND_DISPLAY=") + environment.waylandDisplay;
    return { std::nullopt,
        QStringLiteral("Halvane: cannot reach the graphical session (%1); the tray icon needs one. "
                       "For a text report of the household, run halvane --probe.")
            .arg(tried.join(QStringLiteral(", "))) };
}

bool socketAccepts(const QString &path)
{
    const QByteArray name = path.toLocal8Bit();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Leaves room for the closing NUL; a longer name would be cut and reach another socket.
    if (size_t(name.size()) >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // The length must fit the kind of name. "/tmp/.X11-unix/X0" has 17 bytes and counts 18 with
    // its NUL; the abstract "@/tmp/.X11-unix/X0" counts its own 18, since a further NUL would be
    // part of the name.
    socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(name.size()));
    if (name.startsWith('@'))
        address.sun_path[0] = '\0'; // abstract: no terminating NUL counted
    else
        length += 1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0;
    ::close(fd);
    return connected;
}

} // namespace DisplayChoice
