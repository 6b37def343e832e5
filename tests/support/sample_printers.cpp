/*
 * Builds printer records as JSON objects with a name, an address, a type, and empty vendor and
 * product ids.
 */
#include "support/sample_printers.h"

#include <string>

namespace zorvi::testing {

namespace {

Json record(std::string_view name, const std::string &address, const char *type)
{
    return Json{{"name", name}, {"address", address}, {"type", type}, {"vendorId", ""}, {"productId", ""}};
}

} // namespace

Json usbPrinter(std::string_view name)
{
    // The address is "::" followed by the name, so usbPrinter("Caja") gets "::Caja".
    return record(name, "::" + std::string(name), "usb");
}

// The address comes first here, but second in bluetoothPrinter.
Json networkPrinter(std::string_view address, std::string_view name)
{
    return record(name, std::string(address), "network");
}

Json bluetoothPrinter(std::string_view name, std::string_view address)
{
    return record(name, std::string(address), "bluetooth");
}

} // namespace zorvi::testing
