#pragma once

#include "core/async/task.h"
#include "core/printer/byte_list.h"
#include "core/printer/printer_condition.h"
#include "core/printer/printer_model.h"
#include "core/printer/transport_type.h"

#include <QString>

#include <functional>
#include <memory>

namespace zorvi {

// What a discovery scan reports of one device. Transports that know more than
// the name fill in the rest.
struct FoundPrinter {
    QString name;
    QString address;
    QString vendorId;
    QString productId;
};

// A running discovery scan. Found devices and errors arrive through the handlers
// given to PrinterTransport::discover until the scan is cancelled.
class DiscoveryScan
{
public:
    virtual ~DiscoveryScan() = default;
    // Completes when the scan has stopped; no handler is called afterwards.
    virtual Task<> cancel() = 0;
};

// A scan that has nothing more to report: for types that a transport lists no printers of.
std::unique_ptr<DiscoveryScan> finishedScan();

struct DiscoveryHandlers {
    std::function<void(const FoundPrinter &)> onDevice;
    std::function<void(const QString &error)> onError;
};

// The receipt-printer transport: one instance serves the whole process.
// Every operation either completes (its flag is informational) or throws ZorviError.
class PrinterTransport
{
public:
    virtual ~PrinterTransport() = default;

    virtual std::unique_ptr<DiscoveryScan> discover(PrinterTransportType type, DiscoveryHandlers handlers) = 0;
    virtual Task<bool> connect(PrinterModel model, PrinterTransportType type) = 0;
    virtual Task<bool> send(ByteList bytes, PrinterTransportType type) = 0;
    virtual Task<bool> disconnect(PrinterTransportType type) = 0;

    // Asks the connected printer how it is, on the job's own connection (many printers take one
    // connection at a time), within a short bound. Transports and printers that cannot tell
    // report nothing answered, which is what this default does.
    virtual Task<PrinterCondition> status(PrinterTransportType type);
};

} // namespace zorvi
