#include "async/clock.h"

#include <QCoro/QCoroTimer>

namespace zorvi {

QDateTime QtClock::now() const
{
    return QDateTime::currentDateTime();
}

Task<> QtClock::delay(Milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}

} // namespace zorvi
