#pragma once

#include "core/async/task.h"

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace zorvi {

using Milliseconds = std::chrono::milliseconds;

// A call that a clock makes once its time has come; dropping this handle first cancels the call.
class ClockTimer
{
public:
    virtual ~ClockTimer() = default;
};

// All waiting and all reading of the wall clock goes through here, so tests
// can run in virtual time.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual Task<> delay(Milliseconds duration) = 0;
    // Calls `expired` once `duration` has passed on this clock, unless the timer has been dropped by then.
    virtual std::unique_ptr<ClockTimer> startTimer(Milliseconds duration, std::function<void()> expired) = 0;
};

// Production clock: Qt timers and the system's local time.
class QtClock final : public Clock
{
public:
    QDateTime now() const override;
    Task<> delay(Milliseconds duration) override;
    std::unique_ptr<ClockTimer> startTimer(Milliseconds duration, std::function<void()> expired) override;
};

} // namespace zorvi
