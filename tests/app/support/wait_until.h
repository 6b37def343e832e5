#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace zorvi::testing {

// Runs the event loop until `condition` holds, for at most `limitMs` of real time (the engine
// runs in other processes and on its own clock). Returns whether it held.
inline bool waitUntil(const std::function<bool()> &condition, qint64 limitMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace zorvi::testing
