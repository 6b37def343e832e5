#pragma once

#include "core/printer/printer_transport.h"

#include <array>

namespace zorvi {

// The one process-wide transport: hands each call to the backend of its transport type.
// A type without a backend is not supported on this machine: connecting or sending fails
// at once and its discovery finds nothing. Backends are not owned.
class CompositePrinterTransport final : public PrinterTransport
{
public:
    CompositePrinterTransport() = default;
    CompositePrinterTransport(PrinterTransport *usb, PrinterTransport *network, PrinterTransport *bluetooth);

    void setBackend(PrinterTransportType type, PrinterTransport *backend);
    PrinterTransport *backend(PrinterTransportType type) const;

    std::unique_ptr<DiscoveryScan> discover(PrinterTransportType type, DiscoveryHandlers handlers) override;
    Task<bool> connect(PrinterModel model, PrinterTransportType type) override;
    Task<bool> send(ByteList bytes, PrinterTransportType type) override;
    // Without a backend there is nothing to close: completes with false.
    Task<bool> disconnect(PrinterTransportType type) override;
    // Without a backend nothing can answer.
    Task<PrinterCondition> status(PrinterTransportType type) override;

    // "USB printers are not supported on this machine", and likewise for the other types.
    static QString unsupportedText(PrinterTransportType type);

private:
    std::array<PrinterTransport *, 3> m_backends{};
};

} // namespace zorvi
