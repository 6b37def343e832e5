/*
 * Formats milliseconds as decimal seconds: 1500 becomes "1.5 s".
 */
#include "core/async/seconds_text.h"

namespace zorvi {

QString secondsText(Milliseconds duration)
{
    return QString::number(double(duration.count()) / 1000.0) + QStringLiteral(" s");
}

} // namespace zorvi
