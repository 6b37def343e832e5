#include "core/printer/printer_condition.h"

namespace zorvi {

bool PrinterCondition::stopsPrinting() const
{
    if (!queueProblem.isEmpty())
        return true;
    return status.answered() && !status.canPrint();
}

QString PrinterCondition::problem() const
{
    if (!queueProblem.isEmpty())
        return queueProblem;
    return escpos::problemText(status);
}

} // namespace zorvi
