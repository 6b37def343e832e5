/*
 * Name forms of PrinterTransportType: lower-case names for data, a form prefixed with
 * "PrinterTransportType." built on those names, and capitalised titles for messages such as
 * discovery error lines.
 */
#include "core/printer/transport_type.h"

namespace zorvi {

QString transportTypeName(PrinterTransportType type)
{
    switch (type) {
    case PrinterTransportType::usb:
        return QStringLiteral("usb");
    case PrinterTransportType::network:
        return QStringLiteral("network");
    case PrinterTransportType::bluetooth:
        return QStringLiteral("bluetooth");
    }
    // A value outside the three enumerators gives an empty string instead of running off the end
    // of the function.
    return {};
}

QString qualifiedTransportTypeName(PrinterTransportType type)
{
    return QStringLiteral("PrinterTransportType.") + transportTypeName(type);
}

QString transportTypeTitle(PrinterTransportType type)
{
    switch (type) {
    case PrinterTransportType::usb:
        return QStringLiteral("USB");
    case PrinterTransportType::network:
        return QStringLiteral("Network");
    case PrinterTransportType::bluetooth:
        return QStringLiteral("Bluetooth");
    }
    return {};
}

} // namespace zorvi
