/*
 * Connection settings for each transport, held together as one variant; every alternative compares
 * by value.
 */
#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <variant>

namespace zorvi {

// How to reach one printer, per transport type.
struct UsbPrinterModel {
    std::optional<QString> name;
    std::optional<QString> vendorId;
    std::optional<QString> productId;
    bool operator==(const UsbPrinterModel &) const = default;
};

struct NetworkPrinterModel {
    QString ipAddress;
    // The service builds a network model from the address alone, so these port and timeout
    // defaults are what every network connect uses.
    int port = 9100;
    std::chrono::milliseconds timeout{5000};
    bool operator==(const NetworkPrinterModel &) const = default;
};

struct BluetoothPrinterModel {
    std::optional<QString> name;
    QString address;
    bool operator==(const BluetoothPrinterModel &) const = default;
};

using PrinterModel = std::variant<UsbPrinterModel, NetworkPrinterModel, BluetoothPrinterModel>;

} // namespace zorvi
