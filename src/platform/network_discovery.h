#pragma once

#include "core/async/clock.h"
#include "core/printer/printer_transport.h"
#include "platform/cups_printers.h"

#include <QThreadPool>

namespace zorvi {

// Finds network receipt printers without sweeping address ranges: printers that announce raw
// printing (_pdl-datastream._tcp) over DNS-SD, through the system's Avahi daemon, and print server
// queues whose device is socket://host:port. Each is reported with the host address that a
// later connect uses. Discovery only: connect, send and disconnect belong to the network
// transport and fail here.
class NetworkDiscovery final : public PrinterTransport
{
public:
    struct Options {
        bool useDnsSd = true;
        bool useCups = true;
        // "host:port" of the print server; empty for the system's own.
        QString cupsServer;
        Milliseconds serverLimit{15000};
        // A connect reaches a network printer on this port only, so a printer that listens on
        // another one (a second port of a print server box) would be printed to wrongly: it is
        // left out. A print server queue for it still prints through the USB transport.
        int printerPort = 9100;
    };

    NetworkDiscovery();
    explicit NetworkDiscovery(Options options);
    ~NetworkDiscovery() override;

    // The scan of discover(network, handlers).
    std::unique_ptr<DiscoveryScan> discover(DiscoveryHandlers handlers);

    std::unique_ptr<DiscoveryScan> discover(PrinterTransportType type, DiscoveryHandlers handlers) override;
    Task<bool> connect(PrinterModel model, PrinterTransportType type) override;
    Task<bool> send(ByteList bytes, PrinterTransportType type) override;
    Task<bool> disconnect(PrinterTransportType type) override;

    static constexpr const char *kServiceType = "_pdl-datastream._tcp";

private:
    Options m_options;
    CupsPrinters m_cups;
    QThreadPool m_pool;
};

} // namespace zorvi
