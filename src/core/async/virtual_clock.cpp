/*
 * Keeps simulated time as an offset from a start date, plus a map of pending callbacks ordered by
 * deadline, then sequence. delay() and startTimer() both record the wait and add an entry through
 * schedule(). fireNext() and advance() take entries earliest first, move elapsed time to each
 * deadline and run the callback. Timer handles reach the map through a weak pointer, so dropping a
 * handle erases its entry while the clock lives and does nothing after.
 */
#include "core/async/virtual_clock.h"

#include <coroutine>

namespace zorvi {

struct VirtualClock::TimerAwaiter {
    VirtualClock *clock;
    Milliseconds duration;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        clock->schedule(duration, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

class VirtualClock::Timer final : public ClockTimer
{
public:
    Timer(std::weak_ptr<Timers> timers, Key key) : m_timers(std::move(timers)), m_key(key) {}
    ~Timer() override
    {
        if (const std::shared_ptr<Timers> timers = m_timers.lock())
            timers->erase(m_key);
    }

private:
    std::weak_ptr<Timers> m_timers;
    Key m_key;
};

VirtualClock::VirtualClock(QDateTime start) : m_start(std::move(start)) {}

QDateTime VirtualClock::now() const
{
    return m_start.addMSecs(m_elapsed.count());
}

void VirtualClock::setNow(const QDateTime &now)
{
    // Stores the start so that now() returns `now` with elapsed time kept: after 5000 ms elapsed,
    // the start is set 5 s before `now`.
    m_start = now.addMSecs(-m_elapsed.count());
}

VirtualClock::Key VirtualClock::schedule(Milliseconds duration, std::function<void()> expired)
{
    const Key key{m_elapsed + duration, m_sequence++};
    m_timers->emplace(key, std::move(expired));
    return key;
}

Task<> VirtualClock::delay(Milliseconds duration)
{
    m_waits.push_back(duration);
    co_await TimerAwaiter{this, duration};
}

std::unique_ptr<ClockTimer> VirtualClock::startTimer(Milliseconds duration, std::function<void()> expired)
{
    m_waits.push_back(duration);
    return std::make_unique<Timer>(m_timers, schedule(duration, std::move(expired)));
}

bool VirtualClock::fireNext()
{
    if (m_timers->empty())
        return false;
    const auto it = m_timers->begin();
    const Key key = it->first;
    // The entry is moved out and erased before its callback runs, so the callback may add or drop
    // timers freely.
    const std::function<void()> expired = std::move(it->second);
    m_timers->erase(it);
    if (key.deadline > m_elapsed)
        m_elapsed = key.deadline;
    expired();
    return true;
}

void VirtualClock::advance(Milliseconds duration)
{
    const Milliseconds target = m_elapsed + duration;
    // Checks begin() on every turn, because a callback may add a timer that falls due before the
    // target.
    while (!m_timers->empty() && m_timers->begin()->first.deadline <= target)
        fireNext();
    m_elapsed = target;
}

} // namespace zorvi
