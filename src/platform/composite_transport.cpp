/*
 * Routes each printer-transport call to the backend held in a three-slot array indexed by the
 * transport type's numeric value. Each method looks up the backend for its type and forwards the
 * call, moving its arguments along. An empty slot gives an already-finished discovery scan, a
 * connect or send task that fails with the "not supported" text, a disconnect that completes with
 * false, or the base class's status answer.
 */
#include "platform/composite_transport.h"

#include "core/printer/printer_error.h"

namespace zorvi {

namespace {

// The enum's value is the index directly; at() throws std::out_of_range for a value beyond the
// three slots instead of reaching past the array.
std::size_t slot(PrinterTransportType type)
{
    return static_cast<std::size_t>(type);
}

Task<bool> failWith(QString text)
{
    // The co_return makes this a coroutine, so the throw happens inside its body and reaches the
    // caller through the returned task rather than from connect or send itself.
    throw ZorviError(text);
    co_return false;
}

Task<bool> nothingToClose()
{
    co_return false;
}

} // namespace

CompositePrinterTransport::CompositePrinterTransport(PrinterTransport *usb, PrinterTransport *network,
                                                     PrinterTransport *bluetooth)
{
    setBackend(PrinterTransportType::usb, usb);
    setBackend(PrinterTransportType::network, network);
    setBackend(PrinterTransportType::bluetooth, bluetooth);
}

void CompositePrinterTransport::setBackend(PrinterTransportType type, PrinterTransport *backend)
{
    m_backends.at(slot(type)) = backend;
}

PrinterTransport *CompositePrinterTransport::backend(PrinterTransportType type) const
{
    return m_backends.at(slot(type));
}

QString CompositePrinterTransport::unsupportedText(PrinterTransportType type)
{
    const QString title = transportTypeTitle(type);
    // An enum value without a title still gets a whole sentence.
    if (title.isEmpty())
        return QStringLiteral("Printers of this kind are not supported on this machine");
    return title + QStringLiteral(" printers are not supported on this machine");
}

std::unique_ptr<DiscoveryScan> CompositePrinterTransport::discover(PrinterTransportType type, DiscoveryHandlers handlers)
{
    if (PrinterTransport *target = backend(type))
        return target->discover(type, std::move(handlers));
    return finishedScan();
}

Task<bool> CompositePrinterTransport::connect(PrinterModel model, PrinterTransportType type)
{
    if (PrinterTransport *target = backend(type))
        return target->connect(std::move(model), type);
    return failWith(unsupportedText(type));
}

Task<bool> CompositePrinterTransport::send(ByteList bytes, PrinterTransportType type)
{
    if (PrinterTransport *target = backend(type))
        return target->send(std::move(bytes), type);
    return failWith(unsupportedText(type));
}

Task<bool> CompositePrinterTransport::disconnect(PrinterTransportType type)
{
    if (PrinterTransport *target = backend(type))
        return target->disconnect(type);
    return nothingToClose();
}

Task<PrinterCondition> CompositePrinterTransport::status(PrinterTransportType type)
{
    if (PrinterTransport *target = backend(type))
        return target->status(type);
    return PrinterTransport::status(type);
}

} // namespace zorvi
