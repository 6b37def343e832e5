#include "printer/printer_error.h"
#include "printer/printer_service.h"

// Customer and kitchen tickets. Not built yet: every print fails with a clear error.
namespace zorvi {

Task<bool> PrinterService::printOrderTicket(Json order)
{
    return _enqueuePrinterOperation([this, order = std::move(order)] { return _printOrderTicket(order); });
}

Task<bool> PrinterService::printKitchenTicket(Json payload)
{
    return _enqueuePrinterOperation([this, payload = std::move(payload)] { return _printKitchenTicket(payload); });
}

Task<bool> PrinterService::printAcceptedOrder(Json payload)
{
    return _enqueuePrinterOperation([this, payload = std::move(payload)] { return _printKitchenTicket(payload); });
}

Task<bool> PrinterService::_printOrderTicket(Json)
{
    throw ZorviError(QStringLiteral("customer tickets are not available in this build"));
    co_return false;
}

Task<bool> PrinterService::_printKitchenTicket(Json)
{
    throw ZorviError(QStringLiteral("kitchen tickets are not available in this build"));
    co_return false;
}

} // namespace zorvi
