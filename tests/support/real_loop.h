#pragma once

#include "core/async/clock.h"
#include "core/printer/printer_error.h"
#include "support/run_virtual.h"

#include <chrono>

namespace zorvi::testing {

// Drives a task that waits on real sockets and real timers, failing the test run rather
// than hanging when it is still pending after `limit`.
template<typename T>
T runReal(Task<T> &&task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    VirtualClock unused;
    return runVirtual(unused, std::move(task), limit);
}

// Waits `duration` of real time on the event loop.
inline Task<> sleepReal(std::chrono::milliseconds duration)
{
    co_await QtClock().delay(duration);
}

// The error text of a task expected to fail with ZorviError; fails the test when it succeeds.
template<typename T>
QString failureText(Task<T> &&task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    try {
        runReal(std::move(task), limit);
    } catch (const ZorviError &error) {
        return error.text();
    }
    ADD_FAILURE() << "expected a ZorviError";
    return {};
}

} // namespace zorvi::testing
