#pragma once

#include "core/printer/printer_condition.h"
#include "core/printer/printer_error.h"

namespace zorvi {

// A printer that said it cannot print: the job was not sent to it.
class PrinterProblemError : public ZorviError
{
public:
    explicit PrinterProblemError(PrinterCondition condition)
        : ZorviError(condition.problem()), condition(std::move(condition))
    {
    }

    PrinterCondition condition;
};

} // namespace zorvi
