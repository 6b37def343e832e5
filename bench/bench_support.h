#pragma once

#include "core/async/clock.h"
#include "core/async/future.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zorvi::testing {

// Completes the service's own waits (settle, pause: all under a second) at once, so what remains
// of a print is the work of the shell and the loopback socket. The bridge's time limits (ten
// seconds and more) still run on real timers: at zero they would answer every job as timed out.
class ImmediateClock final : public Clock
{
public:
    static constexpr Milliseconds kShortestLimit{1000};

    QDateTime now() const override { return m_real.now(); }
    Task<> delay(Milliseconds duration) override
    {
        if (duration >= kShortestLimit)
            co_await m_real.delay(duration);
    }
    std::unique_ptr<ClockTimer> startTimer(Milliseconds duration, std::function<void()> expired) override
    {
        return m_real.startTimer(duration >= kShortestLimit ? duration : Milliseconds(0), std::move(expired));
    }

private:
    mutable QtClock m_real;
};

// Runs the event loop until `done()` holds; throws once `limit` has passed, so a stuck run ends.
// A spin of its own rather than the tests' QTest::qWaitFor: that sleeps up to 10 ms between checks,
// which would swamp a print of about a millisecond and a half.
inline void spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit, const char *what)
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            throw std::runtime_error(what);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
}

template<typename T>
T runUntilDone(Task<T> &&task, std::chrono::milliseconds limit, const char *what)
{
    const Future<T> outcome = toFuture(std::move(task));
    spinUntil([&] { return outcome.isDone(); }, limit, what);
    return outcome.result();
}

// Nearest-rank percentile of the repetitions' times (Google Benchmark hands them over unsorted).
inline double percentile(const std::vector<double> &values, double p)
{
    if (values.empty())
        return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

inline double p99(const std::vector<double> &values) { return percentile(values, 99); }

} // namespace zorvi::testing
