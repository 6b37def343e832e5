#include "core/async/clock.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace zorvi {

QDateTime QtClock::now() const
{
    return QDateTime::currentDateTime();
}

Task<> QtClock::delay(Milliseconds duration)
{
    // A precise timer: the settle, pause and scan windows are short and counted.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await qCoro(timer).waitForTimeout();
}

} // namespace zorvi
