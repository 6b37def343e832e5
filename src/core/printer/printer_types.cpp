/*
 * Text and JSON forms of the printer types: transport names, the role name and its aliases, the
 * stored printer record, and the text of any JSON value.
 */
#include "core/printer/printer_types.h"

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
    // This is reached only with a value outside the three enumerators, and then gives an empty
    // name.
    return {};
}

QString qualifiedTransportTypeName(PrinterTransportType type)
{
    return QStringLiteral("PrinterTransportType.") + transportTypeName(type);
}

Json PrinterData::toJson() const
{
    // Json is ordered_json, so the keys keep this insertion order when dumped: name, address,
    // type, vendorId, productId.
    Json json = Json::object();
    json["name"] = name.toStdString();
    json["address"] = address.toStdString();
    json["type"] = type.toStdString();
    json["vendorId"] = vendorId.toStdString();
    json["productId"] = productId.toStdString();
    return json;
}

QString PrinterRoleX::value(PrinterRole role)
{
    // Any role other than ticket is written as "kitchen".
    return role == PrinterRole::ticket ? QStringLiteral("ticket") : QStringLiteral("kitchen");
}

std::optional<PrinterRole> PrinterRoleX::fromValue(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    const QString lower = value->toLower();
    // For example, "Receipt" lowers to "receipt" and maps to ticket, while " kitchen" with a
    // leading space matches nothing and gives nullopt.
    if (lower == u"ticket" || lower == u"receipt" || lower == u"customer")
        return PrinterRole::ticket;
    if (lower == u"kitchen" || lower == u"kds" || lower == u"cocina")
        return PrinterRole::kitchen;
    return std::nullopt;
}

QString jsonValueText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    // Numbers in their shortest decimal form; arrays and objects as compact JSON.
    return QString::fromStdString(value.dump());
}

} // namespace zorvi
