#pragma once

#include <coroutine>
#include <functional>

namespace zorvi {

// Runs `work` from the event loop rather than from the current stack frame.
// Resuming waiters this way keeps long chains of operations that finish
// without suspending from growing the stack. Safe to call from any thread; work posted
// once the application object has begun to go away is dropped.
void postToEventLoop(std::function<void()> work);

// How many posted pieces of work have not run yet; lets a test driver drain them all
// before it moves virtual time.
int pendingPostedWork();

// Awaiting this suspends the coroutine and resumes it from the event loop.
struct YieldToEventLoop {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        postToEventLoop([handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace zorvi
