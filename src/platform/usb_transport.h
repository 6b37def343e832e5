#pragma once

#include "core/async/clock.h"
#include "core/printer/printer_transport.h"
#include "platform/cups_printers.h"
#include "platform/usblp_devices.h"

#include <QThreadPool>

#include <optional>

namespace zorvi {

// USB printers as a Linux user has them: queues installed in the print server that take raw receipt
// jobs (takesReceiptJobs), printed to by queue name as raw jobs, and printers claimed by the
// kernel's USB printer driver, written to directly. Handles the usb type only.
class UsbPrinterTransport final : public PrinterTransport
{
public:
    struct Options {
        // "host:port" of the print server; empty for the system's own.
        QString cupsServer;
        bool useCups = true;
        QString sysRoot = QStringLiteral("/sys");
        QString devRoot = QStringLiteral("/dev");
        // One question to the print server (listing queues, checking one).
        Milliseconds serverLimit{15000};
        // A job handed to a print-server queue, until the server has printed it; a job still queued
        // then is cancelled. Below the bridge's shortest wait for a print, so a job the page is told
        // failed is cancelled by then and never prints afterwards.
        Milliseconds queuedJobLimit{12000};
        // One whole job written to an attached printer.
        Milliseconds jobLimit{60000};
        // A directly attached printer that takes no byte for this long has failed.
        Milliseconds stallLimit{10000};
        // A two-way attached printer answers DLE EOT at once; a USB round trip is a millisecond or
        // two, so this only bounds a device that says it is two-way and stays silent.
        Milliseconds statusAnswer{200};
    };

    UsbPrinterTransport();
    explicit UsbPrinterTransport(Options options);
    ~UsbPrinterTransport() override;

    std::unique_ptr<DiscoveryScan> discover(PrinterTransportType type, DiscoveryHandlers handlers) override;
    Task<bool> connect(PrinterModel model, PrinterTransportType type) override;
    Task<bool> send(ByteList bytes, PrinterTransportType type) override;
    Task<bool> disconnect(PrinterTransportType type) override;
    // A print-server queue: its state and state reasons (a paused queue would hold the ticket
    // silently). An attached printer: its port status (paper out, offline), and where the device
    // is two-way, its answers to DLE EOT (cover, paper near end, errors).
    Task<PrinterCondition> status(PrinterTransportType type) override;

    // Writes `data` to a device node without blocking the event loop; fails when the device takes
    // no byte for `stallLimit` or the whole job takes longer than `totalLimit`. Waits until the
    // device has taken the last byte before closing it.
    static Task<> writeToDevice(QString nodePath, QByteArray data, Milliseconds stallLimit,
                                Milliseconds totalLimit = Milliseconds(60000));

private:
    struct Target {
        enum class Kind { cupsQueue, usblpDevice } kind;
        QString name;
        QString nodePath;
    };

    Options m_options;
    CupsPrinters m_cups;
    UsblpDevices m_usblp;
    QThreadPool m_pool;
    std::optional<Target> m_target;
};

} // namespace zorvi
