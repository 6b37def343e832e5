#pragma once

#include "core/async/clock.h"
#include "core/async/future.h"
#include "core/async/post.h"
#include "core/async/task.h"
#include "core/async/time_limit.h"
#include "core/printer/printer_error.h"

#include <QThreadPool>

#include <exception>
#include <functional>
#include <optional>

namespace zorvi {

// Starts a call that blocks (a system library without an asynchronous interface, the disk) on
// `pool`; the returned future completes on the event loop's thread with its result or error. A
// pool of one thread runs the calls one at a time in the order they were started.
// `work` must not touch state of the event loop's thread.
template<typename T>
Future<T> startBlocking(QThreadPool &pool, std::function<T()> work)
{
    Future<T> outcome;
    pool.start([outcome, work = std::move(work)]() mutable {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
        // Dropped when the application is already going away at exit.
        postToEventLoop([outcome, value = std::move(value), error]() mutable {
            if (error)
                outcome.setError(error);
            else
                outcome.setValue(std::move(*value));
        });
    });
    return outcome;
}

// As startBlocking, and the caller waits at most `limit`: after that it gets `timeoutText` as its
// error, while the call runs on to its end and its result is dropped.
template<typename T>
Task<T> runBlocking(QThreadPool &pool, std::function<T()> work, Milliseconds limit, QString timeoutText)
{
    Future<T> outcome = startBlocking<T>(pool, std::move(work));
    QtClock clock;
    std::exception_ptr timeout = std::make_exception_ptr(ZorviError(timeoutText));
    co_return co_await withTimeLimit(clock, outcome, limit, std::move(timeout));
}

} // namespace zorvi
