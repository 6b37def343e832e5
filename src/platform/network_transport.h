#pragma once

#include "core/async/clock.h"
#include "core/printer/printer_transport.h"
#include "platform/silent_printers.h"

#include <QDeadlineTimer>
#include <QString>

#include <memory>

class QTcpSocket;

namespace zorvi {

class PrinterAnswers;

// How long the network transport lets a printer hold the caller. A printer that accepts
// the connection and then stops reading fills the socket buffers; these limits turn that
// into an error instead of a print that never ends.
struct NetworkTransportLimits {
    // A job of up to one MiB must be handed to the operating system within this time...
    Milliseconds send{30000};
    // ...and each further started MiB adds this much (a slow printer drains about 10 KiB/s).
    Milliseconds sendPerExtraMebibyte{30000};
    // Closing waits this long for the printer to acknowledge the last bytes, or longer while the
    // send limit of the job runs (a printer out of paper takes the rest once it is loaded).
    Milliseconds closeFlush{3000};
    // A status question is answered within this or counts as unanswered: printers answer in a few
    // milliseconds, a loaded Wi-Fi link adds tens; it also fits the pause after a job.
    Milliseconds statusAnswer{200};
    // The question after a long job is read once the printer has taken the job; a printer that
    // takes none of it for this long has stopped (paper out, cover open, offline) and is reported
    // as such. Longer than a cut or a slow printer's pauses between reads of its buffer.
    Milliseconds stoppedTaking{2000};
    // A printer that refuses the connection (busy with another computer's job) is tried again,
    // waiting longer each time, until this has passed.
    Milliseconds busyRetry{4000};
    // Printers that never answer status are asked again after this.
    Milliseconds silentRecheck{10 * 60 * 1000};
};

// Raw TCP to receipt printers (port 9100 as the model says), one connection per job:
// connect opens it, send writes the whole job, disconnect closes it once the bytes are out.
class NetworkPrinterTransport final : public PrinterTransport
{
public:
    explicit NetworkPrinterTransport(NetworkTransportLimits limits = {});
    ~NetworkPrinterTransport() override;
    NetworkPrinterTransport(const NetworkPrinterTransport &) = delete;
    NetworkPrinterTransport &operator=(const NetworkPrinterTransport &) = delete;

    // Network printers are not scanned for; the page enters their address.
    std::unique_ptr<DiscoveryScan> discover(PrinterTransportType type, DiscoveryHandlers handlers) override;
    // Opens a new connection (dropping any earlier one). A refusing printer is tried again for
    // `busyRetry`; fails at once when unreachable, after the model's timeout when the peer stays silent.
    Task<bool> connect(PrinterModel model, PrinterTransportType type) override;
    // Completes once every byte is in the operating system's hands; each value is written as its low 8 bits.
    Task<bool> send(ByteList bytes, PrinterTransportType type) override;
    // Closes gracefully once the printer has acknowledged every byte; false when nothing was open.
    // A printer still behind after the flush limit gets a graceful close all the same (the
    // operating system keeps delivering), reported as an error.
    Task<bool> disconnect(PrinterTransportType type) override;
    // DLE EOT on the open connection; unknown for a printer that did not answer before (see SilentPrinters).
    Task<PrinterCondition> status(PrinterTransportType type) override;

    // True while the current connection is open (the printer may close it on its own).
    bool isConnected() const;

private:
    using SocketPtr = std::shared_ptr<QTcpSocket>;

    void dropConnection();
    Milliseconds sendLimit(qint64 size) const;
    Task<SocketPtr> openSocket(QString host, int port, Milliseconds timeout);
    // Opens the current printer's connection, trying again while it refuses until `busyDeadline`.
    Task<> openWhileBusy(QDeadlineTimer busyDeadline);
    Task<> pauseBeforeRetry(QDeadlineTimer busyDeadline, Milliseconds &backoff);
    QString busyText(const QString &reason) const;

    NetworkTransportLimits m_limits;
    SocketPtr m_socket;
    std::shared_ptr<PrinterAnswers> m_answers;
    QString m_endpoint;
    QString m_host;
    int m_port = 0;
    Milliseconds m_connectTimeout{0};
    SilentPrinters m_silent;
    // The job on the current connection: its size, its send limit and the status requests after it.
    qint64 m_jobSize = 0;
    qint64 m_requestsAfterJob = 0;
    QDeadlineTimer m_jobDeadline;
};

} // namespace zorvi
