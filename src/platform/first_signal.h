#pragma once

#include "core/async/clock.h"
#include "core/async/future.h"
#include "core/async/task.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>

namespace zorvi {

// Waits for whichever comes first: one of the watched signals (each gives an outcome, or none to
// keep waiting) or the time limit (its own outcome). The first outcome wins, also among signals
// emitted in one go. Connections and timers end with this object, so nothing outlives the wait.
template<typename Outcome>
class FirstSignal
{
public:
    // The limit counts from here; at zero or below it has passed already.
    FirstSignal(Milliseconds limit, Outcome onTimeLimit)
    {
        if (limit.count() <= 0) {
            settle(std::move(onTimeLimit));
            return;
        }
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_connections,
                         [this, outcome = std::move(onTimeLimit)] { settle(outcome); });
        m_timer.start(limit);
    }
    Q_DISABLE_COPY_MOVE(FirstSignal)

    // `outcome()` gives an Outcome, or a std::optional<Outcome> that is empty to keep waiting.
    template<typename Sender, typename Signal, typename Make>
    FirstSignal &on(const Sender *sender, Signal signal, Make outcome)
    {
        QObject::connect(sender, signal, &m_connections, [this, outcome = std::move(outcome)]() mutable {
            if (std::optional<Outcome> made(outcome()); made)
                settle(std::move(*made));
        });
        return *this;
    }

    // For what no signal announces: asks `check` every `every` until it gives an outcome.
    FirstSignal &poll(Milliseconds every, std::function<std::optional<Outcome>()> check)
    {
        QObject::connect(&m_poller, &QTimer::timeout, &m_connections, [this, check = std::move(check)] {
            if (std::optional<Outcome> made = check(); made)
                settle(std::move(*made));
        });
        m_poller.start(every);
        return *this;
    }

    // Resumes from the event loop once an outcome is there; at once when it was there before.
    Task<Outcome> wait() { co_return co_await m_outcome; }

private:
    void settle(Outcome outcome) { m_outcome.setValue(std::move(outcome)); }

    QObject m_connections;
    QTimer m_timer;
    QTimer m_poller;
    Future<Outcome> m_outcome;
};

} // namespace zorvi
