#pragma once

#include "core/escpos/printer_status.h"

#include <QString>

namespace zorvi {

// What a printer (or the print server holding its queue) says of itself before or after a job.
struct PrinterCondition {
    escpos::PrinterStatus status;
    // The print server's word where it holds the job instead of the printer (a paused queue);
    // empty when the printer itself was asked or nothing stood in the way.
    QString queueProblem;
    // The printer stopped taking the job's bytes for a while, with our question still behind them:
    // it cannot say why (paper out, cover open, offline all look alike on the wire), only that it
    // is not printing.
    bool stoppedTakingJob = false;

    // A printer or queue that said nothing is printed to as before.
    bool answered() const { return status.answered() || !queueProblem.isEmpty() || stoppedTakingJob; }
    // Only a state that was said stops a job; silence never does.
    bool stopsPrinting() const;
    bool paperNearEnd() const { return status.paper == escpos::PaperLevel::NearEnd; }
    // Nothing to report: neither a stop nor a warning.
    bool healthy() const { return !stopsPrinting() && !paperNearEnd(); }
    // "out of paper", "paper near end", "the print queue is paused"...: the words for log lines
    // and the banner; empty when there is nothing to say.
    QString problem() const;
};

} // namespace zorvi
