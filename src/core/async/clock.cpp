/*
 * Runs the production clock on Qt timers: delay waits on a single-shot precise QTimer through
 * QCoro, and startTimer wraps one in a QtClockTimer, so dropping that handle destroys the QTimer
 * and its pending call.
 */
#include "core/async/clock.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace zorvi {

namespace {

// A precise timer: the settle, pause and scan windows are short and counted.
void startPrecise(QTimer &timer, Milliseconds duration)
{
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
}

class QtClockTimer final : public ClockTimer
{
public:
    QtClockTimer(Milliseconds duration, std::function<void()> expired)
    {
        // Single-shot, so `expired` runs at most once.
        QObject::connect(&m_timer, &QTimer::timeout, std::move(expired));
        startPrecise(m_timer, duration);
    }

private:
    QTimer m_timer;
};

} // namespace

QDateTime QtClock::now() const
{
    return QDateTime::currentDateTime();
}

Task<> QtClock::delay(Milliseconds duration)
{
    // The timer lives in the coroutine frame for the whole wait.
    QTimer timer;
    startPrecise(timer, duration);
    co_await qCoro(timer).waitForTimeout();
}

std::unique_ptr<ClockTimer> QtClock::startTimer(Milliseconds duration, std::function<void()> expired)
{
    return std::make_unique<QtClockTimer>(duration, std::move(expired));
}

} // namespace zorvi
