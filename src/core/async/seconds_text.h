#pragma once

#include "core/async/clock.h"

#include <QString>

namespace zorvi {

// A duration as log lines and error texts give it: "20 s", "0.5 s".
QString secondsText(Milliseconds duration);

} // namespace zorvi
