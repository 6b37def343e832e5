#pragma once

#include "core/async/task.h"

#include <exception>
#include <utility>

namespace zorvi {

// What a task threw; empty once it finished. (A task keeps its own failure as an exception_ptr,
// so it cannot give one as its value.)
struct Failure {
    std::exception_ptr exception;
    explicit operator bool() const noexcept { return exception != nullptr; }
};

// The failure of `task`, or none once it finished. A catch handler cannot co_await, so a coroutine
// that must await something after a failure (an answer, a clean-up) first turns it into a value.
template<typename T>
Task<Failure> attempt(Task<T> task)
{
    Failure failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure.exception = std::current_exception();
    }
    co_return failure;
}

} // namespace zorvi
