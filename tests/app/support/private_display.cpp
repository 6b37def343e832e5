/*
 * Starts a private Xvfb server for the test process and points DISPLAY at it. It does nothing when
 * ZORVI_TEST_USE_DISPLAY is set and a session display exists. The constructor passes Xvfb the
 * write end of a pipe and reads the display number written to it. On failure it leaves DISPLAY
 * alone and sets m_error instead, though WAYLAND_DISPLAY is already unset by then. The destructor
 * terminates and reaps the server whenever one was spawned, even if it never reported a display.
 */
#include "support/private_display.h"

#include <QByteArray>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <fcntl.h>
#include <poll.h>

extern char **environ;

namespace zorvi::testing {

PrivateDisplay::PrivateDisplay()
{
    // Tests stay off the developer's screen unless asked to show themselves there.
    if (qEnvironmentVariableIsSet("ZORVI_TEST_USE_DISPLAY")
        && (qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")))
        return;
    // Removed so GDK cannot pick the session's Wayland compositor. GDK_BACKEND is forced to x11
    // once the private display is known.
    qunsetenv("WAYLAND_DISPLAY");
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        m_error = QStringLiteral("no pipe for Xvfb");
        return;
    }
    // Xvfb picks a free display number itself and writes it to the pipe once it accepts clients.
    const QByteArray fd = QByteArray::number(pipeFds[1]);
    const char *argv[] = {"Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child does not keep the read end, so only this process reads the pipe.
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // Xvfb's own output is discarded so it does not mix into the test output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&m_server, "Xvfb", &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        // Marks that no server exists, so the destructor kills nothing.
        m_server = -1;
        m_error = QStringLiteral("cannot start Xvfb (package xvfb): ") + QString::fromLocal8Bit(std::strerror(spawned));
        return;
    }
    QByteArray number;
    pollfd wait{pipeFds[0], POLLIN, 0};
    char c;
    // Each poll waits up to 10 s for the next byte. The loop stops at a newline, end of file, an
    // error or a timeout. Example: Xvfb writes "1\n", so number is "1" and DISPLAY becomes ":1".
    while (::poll(&wait, 1, 10000) > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number.append(c);
    ::close(pipeFds[0]);
    if (number.isEmpty()) {
        m_error = QStringLiteral("Xvfb did not report a display within 10 s");
        return;
    }
    qputenv("DISPLAY", ":" + number);
    qputenv("GDK_BACKEND", "x11");
}

PrivateDisplay::~PrivateDisplay()
{
    // m_server is -1 when the session display is kept or spawning failed.
    if (m_server <= 0)
        return;
    ::kill(m_server, SIGTERM);
    ::waitpid(m_server, nullptr, 0);
}

} // namespace zorvi::testing
