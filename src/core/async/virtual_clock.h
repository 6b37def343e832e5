#pragma once

#include "core/async/clock.h"

#include <coroutine>
#include <cstdint>
#include <map>
#include <vector>

namespace zorvi {

// Virtual time: delays complete only when the owner advances the clock.
// Every delay is recorded, so callers can assert the waits of a behaviour.
class VirtualClock final : public Clock
{
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 3, 5), QTime(19, 4)));

    QDateTime now() const override;
    Task<> delay(Milliseconds duration) override;

    void setNow(const QDateTime &now);

    // Durations of every delay requested so far, in request order.
    const std::vector<Milliseconds> &waits() const { return m_waits; }
    void clearWaits() { m_waits.clear(); }

    Milliseconds elapsed() const { return m_elapsed; }
    bool hasPendingTimers() const { return !m_timers.empty(); }

    // Fires the earliest pending timer (moving time to its deadline). False when none is pending.
    bool fireNext();
    // Moves time forward by `duration`, firing every timer that falls due on the way.
    void advance(Milliseconds duration);

private:
    struct Key {
        Milliseconds deadline;
        std::uint64_t sequence;
        bool operator<(const Key &other) const
        {
            return deadline != other.deadline ? deadline < other.deadline : sequence < other.sequence;
        }
    };
    struct TimerAwaiter;

    QDateTime m_start;
    Milliseconds m_elapsed{0};
    std::uint64_t m_sequence = 0;
    std::map<Key, std::coroutine_handle<>> m_timers;
    std::vector<Milliseconds> m_waits;
};

} // namespace zorvi
