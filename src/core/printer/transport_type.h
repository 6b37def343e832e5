#pragma once

#include <QString>

namespace zorvi {

enum class PrinterTransportType { usb, network, bluetooth };

// "usb", "network" or "bluetooth".
QString transportTypeName(PrinterTransportType type);
// The qualified printed form used in log lines, e.g. "PrinterTransportType.network".
QString qualifiedTransportTypeName(PrinterTransportType type);
// The type as messages to people name it: "USB", "Network" or "Bluetooth".
QString transportTypeTitle(PrinterTransportType type);

} // namespace zorvi
