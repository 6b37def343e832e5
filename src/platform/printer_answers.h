#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/escpos/printer_status.h"

#include <QByteArray>
#include <QObject>

#include <functional>

class QIODevice;

namespace zorvi {

// Everything a printer sends back on a two-way connection. It is read as it comes, so unread
// bytes never turn our close into a reset that discards the tail of a job, and the answers to a
// status question are kept for it. Lives no longer than its connection.
class PrinterAnswers
{
public:
    explicit PrinterAnswers(QIODevice &connection);
    Q_DISABLE_COPY_MOVE(PrinterAnswers)

    // Sends the real-time status requests and reads their answers for at most `bound`: the status
    // as far as it was answered (nothing, for a printer that does not answer status). Past the bound
    // it keeps listening while `stillComing()` holds (asked every few milliseconds): a question
    // behind a long job is read only once the printer has taken the job.
    Task<escpos::PrinterStatus> ask(Milliseconds bound, std::function<bool()> stillComing = {});

private:
    QIODevice &m_connection;
    QObject m_reader;
    QByteArray m_answers;
    bool m_asking = false;
};

} // namespace zorvi
