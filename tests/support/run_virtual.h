#pragma once

#include "core/async/future.h"
#include "core/async/post.h"
#include "core/async/task.h"
#include "core/async/virtual_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace zorvi::testing {

// Lets all posted work run, including work that posts more, without moving virtual time.
inline void drainEvents()
{
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } while (pendingPostedWork() > 0);
}

// Runs pending event-loop work, then fires virtual timers one at a time, until `task` is done.
// Real input and output (loopback sockets) is waited for up to `realLimit` of wall time.
template<typename T>
T runVirtual(VirtualClock &clock, Task<T> &&task, std::chrono::milliseconds realLimit = std::chrono::milliseconds(0))
{
    QElapsedTimer wall;
    wall.start();
    const Future<T> outcome = toFuture(std::move(task));
    while (!outcome.isDone()) {
        drainEvents();
        if (outcome.isDone())
            break;
        if (clock.fireNext())
            continue;
        if (wall.elapsed() > realLimit.count())
            throw std::runtime_error("runVirtual: task is stuck with no timer pending");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return outcome.result();
}


} // namespace zorvi::testing
