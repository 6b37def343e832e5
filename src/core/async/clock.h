#pragma once

#include "core/async/task.h"

#include <QDateTime>

#include <chrono>

namespace zorvi {

using Milliseconds = std::chrono::milliseconds;

// All waiting and all reading of the wall clock goes through here, so tests
// can run in virtual time.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual Task<> delay(Milliseconds duration) = 0;
};

// Production clock: Qt timers and the system's local time.
class QtClock final : public Clock
{
public:
    QDateTime now() const override;
    Task<> delay(Milliseconds duration) override;
};

} // namespace zorvi
