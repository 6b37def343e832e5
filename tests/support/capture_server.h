#pragma once

#include "core/escpos/printer_status.h"
#include "core/escpos/status_request_filter.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>

#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;

namespace zorvi::testing {

// A loopback stand-in for a raw TCP printer: every accepted connection is one job, and its
// bytes are recorded as they arrive. Fault modes play printers that misbehave.
class CaptureServer final : public QTcpServer
{
public:
    enum class Mode {
        record,        // read everything until the peer closes
        neverRead,     // accept, then never read: the sender's buffers fill up
        closeOnAccept, // close each connection as soon as it is accepted
        resetMidJob,   // read `resetAfter` bytes, then reset the connection
    };

    struct Job {
        QByteArray bytes;
        bool closedByPeer = false; // the sender closed its side (end of job)
        bool reset = false;        // the connection was reset (by us or the sender)
        escpos::StatusRequestFilter statusRequests;
    };

    explicit CaptureServer(Mode mode = Mode::record, qint64 resetAfter = 4096);
    ~CaptureServer() override;

    // Listens on e.g. 127.0.0.21; port 0 picks a free one. False (see errorString()) when it cannot.
    bool start(const QString &address, quint16 port = 0);
    QString host() const { return serverAddress().toString(); }
    // From now on, recorded connections answer status requests as a printer in `status` does and
    // leave them out of the job's bytes; without it they are recorded like any other byte.
    void answerStatusAs(const escpos::PrinterStatus &status) { m_statusAnswers = status; }

    int connectionCount() const { return static_cast<int>(m_jobs.size()); }
    const Job &job(int index) const { return *m_jobs.at(static_cast<std::size_t>(index)); }
    // Jobs whose sender closed the connection, in order of acceptance.
    QList<QByteArray> finishedJobs() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void adopt(qintptr descriptor, Job &job);
    void take(QTcpSocket &socket, Job &job);

    Mode m_mode;
    qint64 m_resetAfter;
    std::vector<std::unique_ptr<Job>> m_jobs;
    std::vector<qintptr> m_unreadDescriptors;
    std::optional<escpos::PrinterStatus> m_statusAnswers;
};

// Sets the connection to reset rather than close when it is closed.
void resetOnClose(qintptr descriptor);

} // namespace zorvi::testing
