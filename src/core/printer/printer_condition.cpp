/*
 * Turns a printer condition into a stop decision and one problem text, with the print queue's word
 * taking precedence over the printer's own status.
 */
#include "core/printer/printer_condition.h"

namespace zorvi {

namespace {

const QString kStoppedTakingJob = QStringLiteral("stopped taking the ticket");

} // namespace

bool PrinterCondition::stopsPrinting() const
{
    if (!queueProblem.isEmpty() || stoppedTakingJob)
        return true;
    return status.answered() && !status.canPrint();
}

QString PrinterCondition::problem() const
{
    if (!queueProblem.isEmpty())
        return queueProblem;
    // Only when the status itself gave no answer; an answered status explains the stall in its own
    // words.
    if (stoppedTakingJob && !status.answered())
        return kStoppedTakingJob;
    return escpos::problemText(status);
}

} // namespace zorvi
