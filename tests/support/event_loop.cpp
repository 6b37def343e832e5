/*
 * Helpers that drive the Qt event loop in tests: they drain posted work until none is left, wait
 * briefly for real events under a wall-clock guard, fire virtual timers for a span, and join
 * futures.
 */
#include "support/event_loop.h"

#include "core/async/post.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace zorvi::testing {

void drainPostedWork()
{
    // The loop repeats because running posted work can post more; it ends only once
    // pendingPostedWork reports none.
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } while (pendingPostedWork() > 0);
}

void waitForRealEvent(Milliseconds elapsed, Milliseconds limit)
{
    if (elapsed > limit)
        throw StuckTask("the task is stuck: nothing posted, no timer pending, no real event in time");
    // Blocks for at most 20 ms, so the caller can check the limit again.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

void runVirtualFor(VirtualClock &clock, Milliseconds limit)
{
    const Milliseconds end = clock.elapsed() + limit;
    drainPostedWork();
    while (clock.hasPendingTimers() && clock.elapsed() < end) {
        clock.fireNext();
        drainPostedWork();
    }
}

Task<> whenAll(std::vector<Future<>> futures)
{
    // A later future is not awaited once an earlier one throws.
    for (const Future<> &future : futures)
        co_await future;
}

Task<> sleepReal(Milliseconds duration)
{
    co_await QtClock().delay(duration);
}

} // namespace zorvi::testing
