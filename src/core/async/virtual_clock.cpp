#include "core/async/virtual_clock.h"

namespace zorvi {

struct VirtualClock::TimerAwaiter {
    VirtualClock *clock;
    Milliseconds duration;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        clock->m_timers.emplace(Key{clock->m_elapsed + duration, clock->m_sequence++}, handle);
    }
    void await_resume() const noexcept {}
};

VirtualClock::VirtualClock(QDateTime start) : m_start(std::move(start)) {}

QDateTime VirtualClock::now() const
{
    return m_start.addMSecs(m_elapsed.count());
}

void VirtualClock::setNow(const QDateTime &now)
{
    m_start = now.addMSecs(-m_elapsed.count());
}

Task<> VirtualClock::delay(Milliseconds duration)
{
    m_waits.push_back(duration);
    co_await TimerAwaiter{this, duration};
}

bool VirtualClock::fireNext()
{
    if (m_timers.empty())
        return false;
    auto it = m_timers.begin();
    auto [key, handle] = *it;
    m_timers.erase(it);
    if (key.deadline > m_elapsed)
        m_elapsed = key.deadline;
    handle.resume();
    return true;
}

void VirtualClock::advance(Milliseconds duration)
{
    const Milliseconds target = m_elapsed + duration;
    while (!m_timers.empty() && m_timers.begin()->first.deadline <= target)
        fireNext();
    m_elapsed = target;
}

} // namespace zorvi
