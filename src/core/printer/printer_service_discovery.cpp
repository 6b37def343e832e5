#include "printer/printer_service.h"

// Printer discovery. Not built yet: finds nothing.
namespace zorvi {

Task<std::vector<PrinterData>> PrinterService::discoverPrinters()
{
    co_return std::vector<PrinterData>{};
}

} // namespace zorvi
