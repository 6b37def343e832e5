#pragma once

#include "core/async/post.h"
#include "core/async/task.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorvi {

namespace detail {

template<typename T>
struct FutureValue {
    std::optional<T> value;
    T take() { return *value; }
};

template<>
struct FutureValue<void> {
    void take() {}
};

template<typename T>
struct FutureState : FutureValue<T> {
    bool done = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        done = true;
        auto pending = std::move(waiters);
        waiters.clear();
        for (auto handle : pending)
            postToEventLoop([handle] { handle.resume(); });
    }
};

} // namespace detail

// A result that any number of coroutines can wait for. Waiters are resumed
// from the event loop, in the order in which they started waiting.
template<typename T = void>
class Future
{
public:
    using State = detail::FutureState<T>;

    Future() : m_state(std::make_shared<State>()) {}

    static Future ready()
        requires std::is_void_v<T>
    {
        Future f;
        f.m_state->done = true;
        return f;
    }

    bool isDone() const { return m_state->done; }

    template<typename U>
    void setValue(U &&value)
        requires(!std::is_void_v<T>)
    {
        if (m_state->done)
            return;
        m_state->value.emplace(std::forward<U>(value));
        m_state->finish();
    }

    void setDone()
        requires std::is_void_v<T>
    {
        if (!m_state->done)
            m_state->finish();
    }

    void setError(std::exception_ptr error)
    {
        if (m_state->done)
            return;
        m_state->error = std::move(error);
        m_state->finish();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume()
        {
            if (state->error)
                std::rethrow_exception(state->error);
            return state->take();
        }
    };

    Awaiter operator co_await() const { return Awaiter{m_state}; }

    // The outcome of a finished future: its value, or its error rethrown.
    T result() const { return Awaiter{m_state}.await_resume(); }

private:
    std::shared_ptr<State> m_state;
};

namespace detail {

template<typename T>
Task<> settle(Task<T> task, Future<T> future)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            future.setDone();
        } else {
            future.setValue(co_await std::move(task));
        }
    } catch (...) {
        future.setError(std::current_exception());
    }
}

} // namespace detail

// Starts waiting for `task` in the background and returns a future of its outcome.
template<typename T>
Future<T> toFuture(Task<T> task)
{
    Future<T> future;
    detail::settle(std::move(task), future);
    return future;
}

} // namespace zorvi
