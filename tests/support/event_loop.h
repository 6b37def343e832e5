#pragma once

#include "core/async/future.h"
#include "core/async/task.h"
#include "core/async/virtual_clock.h"

#include <QElapsedTimer>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace zorvi::testing {

// A task that can make no more progress: nothing is posted, no timer is pending and no real event
// came within the time allowed. Thrown rather than waited on, so a hang ends the run (and a fuzzer
// keeps the input).
class StuckTask final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Lets all posted work run, including work that posts more, without moving virtual time.
void drainPostedWork();

// Waits a moment for a real event (a loopback socket, a Qt timer) when nothing else can move a task
// on; throws StuckTask once `elapsed` has gone past `limit`.
void waitForRealEvent(Milliseconds elapsed, Milliseconds limit);

// Runs `task` to its end in virtual time. All posted work runs before a timer fires, as a real event
// loop runs it before any timer falls due: firing a time limit while a result is still queued would
// let the limit expire ahead of the result. Real input and output is waited for up to `realLimit` of
// wall time in all.
template<typename T>
T runVirtual(VirtualClock &clock, Task<T> &&task, Milliseconds realLimit = Milliseconds(0))
{
    const Future<T> outcome = toFuture(std::move(task));
    QElapsedTimer wall;
    wall.start();
    for (;;) {
        drainPostedWork();
        if (outcome.isDone())
            return outcome.result();
        if (!clock.fireNext())
            waitForRealEvent(Milliseconds(wall.elapsed()), realLimit);
    }
}

// Runs a task that waits on real sockets and real timers, for at most `limit` of wall time.
template<typename T>
T runReal(Task<T> &&task, Milliseconds limit = std::chrono::seconds(20))
{
    VirtualClock unused;
    return runVirtual(unused, std::move(task), limit);
}

// Runs posted work and fires virtual timers until none is pending or `limit` of virtual time has
// passed: for schedules that do not end by themselves.
void runVirtualFor(VirtualClock &clock, Milliseconds limit);

// Done once each of `futures` is, awaited in order; a failure is rethrown as it is met.
Task<> whenAll(std::vector<Future<>> futures);

// Waits `duration` of real time on the event loop.
Task<> sleepReal(Milliseconds duration);

} // namespace zorvi::testing
