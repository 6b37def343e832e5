/*
 * Writes all five fields as strings under fixed keys, so an empty field still appears as an empty
 * string.
 */
#include "core/printer/printer_data.h"

namespace zorvi {

Json PrinterData::toJson() const
{
    Json json = Json::object();
    json["name"] = name.toStdString();
    json["address"] = address.toStdString();
    json["type"] = type.toStdString();
    json["vendorId"] = vendorId.toStdString();
    json["productId"] = productId.toStdString();
    return json;
}

} // namespace zorvi
