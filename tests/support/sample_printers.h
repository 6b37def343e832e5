#pragma once

#include "core/json/json.h"
#include "core/printer/printer_service.h"

#include <QString>

#include <string_view>

namespace zorvi::testing {

// Printer records as the page sends them, with every member of a stored record. A USB printer
// named N is the print-server queue N, at address "::N".
Json usbPrinter(std::string_view name = "Caja");
Json networkPrinter(std::string_view address = "127.0.0.1", std::string_view name = "Cocina");
Json bluetoothPrinter(std::string_view name = "BT-58", std::string_view address = "00:11:22:33:44:55");

// The preferences key under which the service stores the printers of the roles.
inline const QString kConfiguredPrintersKey = QString::fromLatin1(PrinterService::kConfigKey);

} // namespace zorvi::testing
