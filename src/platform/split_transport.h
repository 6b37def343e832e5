#pragma once

#include "core/printer/printer_transport.h"

namespace zorvi {

// One transport type served by two parts: discovery by one (say, DNS-SD browsing), connect,
// send and disconnect by the other (the socket transport). Neither part is owned.
class SplitPrinterTransport final : public PrinterTransport
{
public:
    SplitPrinterTransport(PrinterTransport &discovery, PrinterTransport &operations)
        : m_discovery(discovery), m_operations(operations)
    {
    }

    std::unique_ptr<DiscoveryScan> discover(PrinterTransportType type, DiscoveryHandlers handlers) override
    {
        return m_discovery.discover(type, std::move(handlers));
    }
    Task<bool> connect(PrinterModel model, PrinterTransportType type) override
    {
        return m_operations.connect(std::move(model), type);
    }
    Task<bool> send(ByteList bytes, PrinterTransportType type) override { return m_operations.send(std::move(bytes), type); }
    Task<bool> disconnect(PrinterTransportType type) override { return m_operations.disconnect(type); }
    Task<PrinterCondition> status(PrinterTransportType type) override { return m_operations.status(type); }

private:
    PrinterTransport &m_discovery;
    PrinterTransport &m_operations;
};

} // namespace zorvi
