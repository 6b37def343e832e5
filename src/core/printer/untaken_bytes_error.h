#pragma once

#include "core/printer/printer_error.h"

namespace zorvi {

// The printer stopped taking a job before its end: what it did not take was not printed, so the
// job failed even though the connection closed without an error of its own.
class UntakenBytesError : public ZorviError
{
public:
    UntakenBytesError(const QString &text, qint64 taken, qint64 total) : ZorviError(text), taken(taken), total(total) {}

    qint64 taken;
    qint64 total;
};

} // namespace zorvi
