#pragma once

#include "core/async/clock.h"
#include "core/async/future.h"
#include "core/async/post.h"
#include "core/async/task.h"
#include "core/printer/printer_error.h"

#include <QThreadPool>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zorvi {

// Runs a call that blocks (a system library without an asynchronous interface) on `pool` and
// resumes the caller on the event loop's thread. The caller waits at most `limit`: after that it
// gets `timeoutText` as its error, while the call runs on to its end and its result is dropped.
// `work` must not touch state of the event loop's thread.
template<typename T>
Task<T> runBlocking(QThreadPool &pool, std::function<T()> work, Milliseconds limit, QString timeoutText)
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

    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [outcome, timeoutText]() mutable {
        outcome.setError(std::make_exception_ptr(ZorviError(timeoutText)));
    });
    timer->start(limit);
    co_return co_await outcome;
}

} // namespace zorvi
