#include "printer/printer_error.h"
#include "printer/printer_service.h"

// Test pages. Not built yet: every test print fails with a clear error.
namespace zorvi {

Task<bool> PrinterService::connectAndPrintTest(Json printer)
{
    return _enqueuePrinterOperation([this, printer = std::move(printer)] { return _connectAndPrintTest(printer); });
}

Task<bool> PrinterService::printLongTest()
{
    return _enqueuePrinterOperation([this] { return _printLongTest(); });
}

Task<bool> PrinterService::_connectAndPrintTest(Json)
{
    throw ZorviError(QStringLiteral("test pages are not available in this build"));
    co_return false;
}

Task<bool> PrinterService::_printLongTest()
{
    throw ZorviError(QStringLiteral("test pages are not available in this build"));
    co_return false;
}

} // namespace zorvi
