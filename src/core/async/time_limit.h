#pragma once

#include "core/async/clock.h"
#include "core/async/future.h"
#include "core/async/task.h"

#include <exception>
#include <memory>
#include <utility>

namespace zorvi {

// `outcome`, or `timeout` thrown once `limit` has passed on `clock`, whichever comes first. The work
// goes on when it loses; the timer goes when the wait ends, so nothing is left behind in the clock.
template<typename T>
Task<T> withTimeLimit(Clock &clock, Future<T> outcome, Milliseconds limit, std::exception_ptr timeout)
{
    const std::unique_ptr<ClockTimer> timer =
        clock.startTimer(limit, [outcome, timeout = std::move(timeout)]() mutable { outcome.setError(timeout); });
    co_return co_await outcome;
}

// The same for work under way: it started when it was handed over, so a timer of its own that falls
// due at the same moment as the limit is the older one and fires first.
template<typename T>
Task<T> withTimeLimit(Clock &clock, Task<T> work, Milliseconds limit, std::exception_ptr timeout)
{
    return withTimeLimit(clock, toFuture(std::move(work)), limit, std::move(timeout));
}

} // namespace zorvi
