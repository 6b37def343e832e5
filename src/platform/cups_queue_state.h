#pragma once

#include <QString>
#include <QStringList>

namespace zorvi {

// What the print server says of one queue: a stopped (paused) queue holds every job silently, and
// its state reasons carry what the printer behind it reported (media-empty, cover-open, offline...).
struct CupsQueueState {
    bool stopped = false;
    QStringList reasons;

    // The words for what keeps a ticket from paper ("the print queue is paused", "out of paper",
    // "cover open", "offline"); empty when nothing does. Warnings and reports do not stop a ticket.
    QString problem() const;
};

// Asks the print server (`server` as "host:port", empty for the system's own) about `queue`.
// Blocks; run it off the event loop's thread. Throws ZorviError when the server does not answer;
// a queue it does not know has no problem of its own (the job's submission names that).
CupsQueueState readCupsQueueState(const QString &server, const QString &queue);

} // namespace zorvi
