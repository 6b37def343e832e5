#pragma once

#include "core/async/clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zorvi {

// Virtual time: delays and timers complete only when the owner advances the clock.
// Every delay and timer is recorded, so callers can assert the waits of a behaviour.
class VirtualClock final : public Clock
{
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 3, 5), QTime(19, 4)));

    QDateTime now() const override;
    Task<> delay(Milliseconds duration) override;
    std::unique_ptr<ClockTimer> startTimer(Milliseconds duration, std::function<void()> expired) override;

    void setNow(const QDateTime &now);

    // Durations of every delay and timer requested so far, in request order.
    const std::vector<Milliseconds> &waits() const { return m_waits; }
    void clearWaits() { m_waits.clear(); }

    Milliseconds elapsed() const { return m_elapsed; }
    bool hasPendingTimers() const { return !m_timers->empty(); }

    // Fires the earliest pending timer (moving time to its deadline). False when none is pending.
    bool fireNext();
    // Moves time forward by `duration`, firing every timer that falls due on the way.
    void advance(Milliseconds duration);

private:
    // Equal deadlines fire in the order in which they were set.
    struct Key {
        Milliseconds deadline;
        std::uint64_t sequence;
        bool operator<(const Key &other) const
        {
            return deadline != other.deadline ? deadline < other.deadline : sequence < other.sequence;
        }
    };
    // Shared with the timer handles, which may outlive the clock.
    using Timers = std::map<Key, std::function<void()>>;
    struct TimerAwaiter;
    class Timer;

    Key schedule(Milliseconds duration, std::function<void()> expired);

    QDateTime m_start;
    Milliseconds m_elapsed{0};
    std::uint64_t m_sequence = 0;
    std::shared_ptr<Timers> m_timers = std::make_shared<Timers>();
    std::vector<Milliseconds> m_waits;
};

} // namespace zorvi
