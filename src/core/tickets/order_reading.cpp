#include "core/tickets/order_reading.h"

#include "core/printer/printer_error.h"
#include "core/tickets/ticket_encoding.h"

#include <limits>

namespace zorvi::tickets {

namespace {

const Json kNull;
const Json kEmptyObject = Json::object();
const Json kEmptyList = Json::array();

ZorviError wrongKind(const char *what, const char *kind)
{
    return ZorviError(QStringLiteral("order field '%1' is not %2").arg(QLatin1String(what), QLatin1String(kind)));
}

} // namespace

const Json &member(const Json &object, const char *key)
{
    if (!object.is_object())
        return kNull;
    const auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

const Json &requireObject(const Json &value, const char *what)
{
    if (value.is_null())
        return kEmptyObject;
    if (!value.is_object())
        throw wrongKind(what, "an object");
    return value;
}

const Json &requireList(const Json &value, const char *what)
{
    if (value.is_null())
        return kEmptyList;
    if (!value.is_array())
        throw wrongKind(what, "a list");
    return value;
}

double requireAmount(const Json &value, const char *what)
{
    if (value.is_null())
        return 0;
    if (!value.is_number())
        throw wrongKind(what, "a number");
    return value.get<double>() / 100;
}

std::int64_t requireQuantity(const Json &value)
{
    if (value.is_null())
        return 1;
    if (value.is_number_unsigned()) {
        const auto quantity = value.get<std::uint64_t>();
        if (quantity > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            throw ZorviError(QStringLiteral("order field 'quantity' is out of range"));
        return std::int64_t(quantity);
    }
    if (!value.is_number_integer())
        throw wrongKind("quantity", "a whole number");
    return value.get<std::int64_t>();
}

const Json &resolveLocation(const Json &order)
{
    const Json &location = member(order, "location");
    if (!location.is_null())
        return requireObject(location, "location");
    const Json &locationId = member(order, "locationId");
    if (locationId.is_object())
        return locationId;
    return kEmptyObject;
}

QString businessName(const Json &location)
{
    return sanitize(textForm(member(location, "name"), QStringLiteral("ZORVI POS"))).toUpper();
}

QString waiterName(const Json &createdBy)
{
    const QString joined = textForm(member(createdBy, "name")) + u' ' + textForm(member(createdBy, "lastname"));
    return sanitize(joined.trimmed());
}

QString tableName(const Json &table)
{
    return sanitize(textForm(member(table, "name"), QStringLiteral("Para llevar")));
}

QString itemDescription(const Json &item)
{
    const Json &portion = member(item, "portion");
    QString label;
    if (portion.is_object())
        label = (textForm(member(portion, "size")) + textForm(member(portion, "type"))).trimmed();
    else if (!portion.is_null())
        label = textForm(portion).trimmed();
    label = sanitize(label);

    QString description = sanitize(textForm(member(item, "name"), QStringLiteral("Producto")));
    if (!label.isEmpty())
        description += QStringLiteral(" (") + label + u')';
    return description;
}

} // namespace zorvi::tickets
