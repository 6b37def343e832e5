#pragma once

#include "core/printer/printer_service.h"

namespace zorvi::testing {

// Opens the service's internal steps to tests.
class PrinterServiceProbe : public PrinterService
{
public:
    using PrinterService::PrinterService;

    using PrinterService::_buildPrinterModel;
    using PrinterService::_connectPrinter;
    using PrinterService::_connectToPrinterData;
    using PrinterService::_disconnectActivePrinter;
    using PrinterService::_enqueuePrinterOperation;
    using PrinterService::_ensureInitialized;
    using PrinterService::_normalizePrinterData;
    using PrinterService::_printerKey;
    using PrinterService::_resolvePrinterType;
    using PrinterService::_sendBytes;

    bool isConnected() const { return _isConnected; }
    bool initialized() const { return _initialized; }
    std::optional<PrinterTransportType> activeType() const { return _activeType; }
    std::optional<QString> activeKey() const { return _activePrinterKey; }

    // Done once every operation queued before it has run to its end, including those whose
    // callers stopped waiting for them.
    Task<bool> queueDrained()
    {
        return _enqueuePrinterOperation([]() -> Task<bool> { co_return true; });
    }
};

} // namespace zorvi::testing
