#include "core/printer/printer_service.h"

#include "core/printer/printer_error.h"

#include <memory>

// Printer discovery: three scans side by side for a fixed window, then one list in arrival order.
namespace zorvi {

namespace {

constexpr Milliseconds kDiscoveryWindow{5000};

struct FoundEntry {
    FoundPrinter device;
    PrinterTransportType type;
};

// Shared with the scan handlers, which a transport may still hold after the call has returned.
struct DiscoveryState {
    std::vector<FoundEntry> entries;
    bool collecting = true;
};

QString errorPrefix(PrinterTransportType type)
{
    return transportTypeTitle(type) + QStringLiteral(" discovery error: ");
}

// The address under which a network or Bluetooth device is told apart from others; a transport
// that reports names only leaves the name to stand for it.
QString reportedAddress(const FoundPrinter &device)
{
    return device.address.isEmpty() ? device.name : device.address;
}

bool alreadyCollected(const std::vector<FoundEntry> &entries, const FoundPrinter &device, PrinterTransportType type)
{
    for (const FoundEntry &entry : entries) {
        if (entry.type != type)
            continue;
        switch (type) {
        case PrinterTransportType::usb:
            if (entry.device.name == device.name)
                return true;
            break;
        case PrinterTransportType::network:
            if (reportedAddress(entry.device) == reportedAddress(device))
                return true;
            break;
        case PrinterTransportType::bluetooth:
            if (reportedAddress(entry.device) == reportedAddress(device) && entry.device.name == device.name)
                return true;
            break;
        }
    }
    return false;
}

// For USB the vendor and product parts stay empty unless the transport knows the ids; the
// printer is opened by its name either way. For the others it is the address a connect uses.
QString printerIdentity(const FoundPrinter &device, PrinterTransportType type)
{
    if (type == PrinterTransportType::usb)
        return device.vendorId + u':' + device.productId + u':' + device.name;
    return reportedAddress(device);
}

PrinterData resultRecord(const FoundEntry &entry)
{
    const bool usb = entry.type == PrinterTransportType::usb;
    return PrinterData{
        entry.device.name,
        printerIdentity(entry.device, entry.type),
        transportTypeName(entry.type),
        usb ? entry.device.vendorId : QString(),
        usb ? entry.device.productId : QString(),
    };
}

} // namespace

Task<std::vector<PrinterData>> PrinterService::discoverPrinters()
{
    // Each scan holds sockets and pipes for the whole window: a page that asks again and again
    // must not multiply them, and every asker gets the list of the scan that was running.
    if (!_discovery) {
        _discovery.emplace();
        _runSharedDiscovery(*_discovery);
    }
    const Future<std::vector<PrinterData>> running = *_discovery;
    co_return co_await running;
}

Task<> PrinterService::_runSharedDiscovery(Future<std::vector<PrinterData>> shared)
{
    try {
        std::vector<PrinterData> found = co_await _scanForPrinters();
        // A call from now on scans anew: a printer switched on meanwhile must show up.
        _discovery.reset();
        shared.setValue(std::move(found));
    } catch (...) {
        _discovery.reset();
        shared.setError(std::current_exception());
    }
}

Task<std::vector<PrinterData>> PrinterService::_scanForPrinters()
{
    auto state = std::make_shared<DiscoveryState>();
    LogSink *logSink = &_logSink;

    std::vector<std::pair<PrinterTransportType, std::unique_ptr<DiscoveryScan>>> scans;
    for (const PrinterTransportType type :
         {PrinterTransportType::bluetooth, PrinterTransportType::network, PrinterTransportType::usb}) {
        DiscoveryHandlers handlers{
            [state, type](const FoundPrinter &device) {
                if (!state->collecting || alreadyCollected(state->entries, device, type))
                    return;
                state->entries.push_back({device, type});
            },
            [logSink, type](const QString &error) { logSink->write(errorPrefix(type) + error); },
        };
        try {
            scans.emplace_back(type, _transport.discover(type, std::move(handlers)));
        } catch (...) {
            // A transport without a scan for this type finds nothing there; say why.
            _log(errorPrefix(type) + errorText(std::current_exception()));
        }
    }

    co_await _clock.delay(kDiscoveryWindow);
    state->collecting = false;

    for (auto &[type, scan] : scans) {
        if (!scan)
            continue;
        try {
            co_await scan->cancel();
        } catch (...) {
            // The list is complete already; a scan that stops badly must not lose it.
            _log(errorPrefix(type) + errorText(std::current_exception()));
        }
    }

    std::vector<PrinterData> records;
    records.reserve(state->entries.size());
    for (const FoundEntry &entry : state->entries)
        records.push_back(resultRecord(entry));
    co_return records;
}

} // namespace zorvi
