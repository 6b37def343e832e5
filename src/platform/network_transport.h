#pragma once

#include "core/async/clock.h"
#include "core/printer/printer_transport.h"

#include <QString>

#include <memory>

class QTcpSocket;

namespace zorvi {

// How long the network transport lets a printer hold the caller. A printer that accepts
// the connection and then stops reading fills the socket buffers; these limits turn that
// into an error instead of a print that never ends.
struct NetworkTransportLimits {
    // A job of up to one MiB must be handed to the operating system within this time...
    Milliseconds send{30000};
    // ...and each further started MiB adds this much (a slow printer drains about 10 KiB/s).
    Milliseconds sendPerExtraMebibyte{30000};
    // Closing waits this long for the printer to acknowledge the last bytes.
    Milliseconds closeFlush{3000};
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
    // Opens a new connection (dropping any earlier one). Fails at once when refused or
    // unreachable, after the model's timeout when the peer stays silent.
    Task<bool> connect(PrinterModel model, PrinterTransportType type) override;
    // Completes once every byte is in the operating system's hands; each value is written as its low 8 bits.
    Task<bool> send(ByteList bytes, PrinterTransportType type) override;
    // Closes gracefully once the printer has acknowledged every byte; false when nothing was open.
    // A printer still behind after the flush limit gets a graceful close all the same (the
    // operating system keeps delivering), reported as an error.
    Task<bool> disconnect(PrinterTransportType type) override;

    // True while the current connection is open (the printer may close it on its own).
    bool isConnected() const;

private:
    using SocketPtr = std::shared_ptr<QTcpSocket>;

    void dropConnection();
    Milliseconds sendLimit(qint64 size) const;

    NetworkTransportLimits m_limits;
    SocketPtr m_socket;
    QString m_endpoint;
};

} // namespace zorvi
