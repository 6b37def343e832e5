#pragma once

#include "core/async/future.h"
#include "core/async/post.h"
#include "core/async/task.h"
#include "core/async/virtual_clock.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>
#include <cstdlib>

namespace zorvi::testing {

// The event loop that posted work and the service's queue run on; one for the whole process.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "zorvi-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *application = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)application;
}

inline void drainPostedWork()
{
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } while (pendingPostedWork() > 0);
}

// Lets posted work run and fires virtual timers until `task` has finished; a task still pending
// with nothing left to run is a hang, reported as a crash so the input is kept.
template<typename T>
T runToCompletion(VirtualClock &clock, Task<T> &&task)
{
    const Future<T> outcome = toFuture(std::move(task));
    for (;;) {
        drainPostedWork();
        if (outcome.isDone())
            return outcome.result();
        if (!clock.fireNext()) {
            std::fprintf(stderr, "task is stuck with no timer pending\n");
            std::abort();
        }
    }
}

// Time limits outlive the work they guarded; let them all run out.
inline void runOutTimers(VirtualClock &clock)
{
    drainPostedWork();
    while (clock.fireNext())
        drainPostedWork();
}

#define ZORVI_FUZZ_CHECK(condition)                                                      \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (false)

} // namespace zorvi::testing
