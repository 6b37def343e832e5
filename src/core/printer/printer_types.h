#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <variant>
#include <vector>

namespace zorvi {

using Json = nlohmann::ordered_json;

// A rendered job: each value is written to the printer as its low eight bits.
using ByteList = std::vector<int>;

enum class PrinterTransportType { usb, network, bluetooth };

// "usb", "network" or "bluetooth".
QString transportTypeName(PrinterTransportType type);
// The qualified printed form used in log lines, e.g. "PrinterTransportType.network".
QString qualifiedTransportTypeName(PrinterTransportType type);

// One printer as exchanged with the web application and stored. Always the five texts,
// in this order, in its JSON form.
struct PrinterData {
    QString name;
    QString address;
    QString type;
    QString vendorId;
    QString productId;

    Json toJson() const;
    bool operator==(const PrinterData &) const = default;
};

enum class PrinterRole { ticket, kitchen };

inline constexpr PrinterRole kAllPrinterRoles[] = {PrinterRole::ticket, PrinterRole::kitchen};

struct PrinterRoleX {
    // "ticket" or "kitchen".
    static QString value(PrinterRole role);
    // Accepts the role names and their aliases in any letter case; no trimming.
    static std::optional<PrinterRole> fromValue(const std::optional<QString> &value);
};

struct UsbPrinterModel {
    std::optional<QString> name;
    std::optional<QString> vendorId;
    std::optional<QString> productId;
    bool operator==(const UsbPrinterModel &) const = default;
};

struct NetworkPrinterModel {
    QString ipAddress;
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

// What a discovery scan reports of one device. Transports that know more than
// the name fill in the rest.
struct FoundPrinter {
    QString name;
    QString address;
    QString vendorId;
    QString productId;
};

// Text form of a JSON value as the printer record keeps it: texts unchanged,
// numbers in decimal, booleans as "true"/"false", anything else as compact JSON.
QString jsonValueText(const Json &value);

} // namespace zorvi
