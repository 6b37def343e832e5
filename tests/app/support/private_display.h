#pragma once

#include <QString>

#include <sys/types.h>

namespace zorvi::testing {

// A virtual X display of the test process's own, so the window and the web engine run anywhere (CI,
// a server) and never on the developer's screen (ZORVI_TEST_USE_DISPLAY=1 keeps the session's
// display). Points DISPLAY at it while it lives.
class PrivateDisplay
{
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;

    // Empty when a display is available.
    QString error() const { return m_error; }

private:
    pid_t m_server = -1;
    QString m_error;
};

} // namespace zorvi::testing
