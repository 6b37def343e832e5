/*
 * Reads order fields for the ticket builders: null gets a lenient default, and a wrong kind raises
 * ZorviError. It also writes the header and item texts into a TicketLine. The readers return
 * references into the order or to this file's shared constant empties, so a result must not
 * outlive the order it came from. Values become text through forEachTextFormUnit. ScratchText
 * gathers texts made of several parts so that each can be trimmed as a whole before it is folded.
 */
#include "core/tickets/order_reading.h"

#include "core/printer/printer_error.h"
#include "core/tickets/ticket_writer.h"

#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace zorvi::tickets {

namespace {

// Shared results for absent or null fields; they are const and live for the whole program.
const Json kNull;
const Json kEmptyObject = Json::object();
const Json kEmptyList = Json::array();

constexpr QStringView kDefaultBusinessName = u"ZORVI POS";
constexpr QStringView kDefaultTableName = u"Para llevar";
constexpr QStringView kDefaultItemName = u"Producto";

// Builds the error without throwing it, so callers write `throw wrongKind(...)`, e.g. "order field
// 'table' is not an object".
ZorviError wrongKind(const char *what, const char *kind)
{
    return ZorviError(QStringLiteral("order field '%1' is not %2").arg(QLatin1String(what), QLatin1String(kind)));
}

// A short text put together before it is printed, because it is trimmed or left out as a whole;
// on the stack unless it is long.
class ScratchText
{
public:
    // A null value appends nothing, because the fallback is empty.
    void append(const Json &value)
    {
        forEachTextFormUnit(value, {}, [this](char16_t unit) { m_units.append(unit); });
    }
    void append(char16_t unit) { m_units.append(unit); }
    // A view into m_units: valid only while this object lives and is not appended to.
    QStringView trimmed() const { return QStringView(m_units.constData(), m_units.size()).trimmed(); }

private:
    QVarLengthArray<char16_t, 128> m_units;
};

} // namespace

// A linear scan over the object's entries that returns the first name equal to `key`. A non-object
// such as null or a list gives kNull, so nested lookups like member(member(x, "a"), "b") never
// fail. An explicit null reads the same as an absent key.
const Json &member(const Json &object, const char *key)
{
    if (!object.is_object())
        return kNull;
    const std::string_view wanted(key);
    for (const auto &[name, value] : object.get_ref<const Json::object_t &>()) {
        if (name == wanted)
            return value;
    }
    return kNull;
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

// Divides cents by 100, e.g. 1250 gives 12.5. A boolean is not a number and throws.
double requireAmount(const Json &value, const char *what)
{
    if (value.is_null())
        return 0;
    if (!value.is_number())
        throw wrongKind(what, "a number");
    return value.get<double>() / 100;
}

// Zero and negative integers pass; 2.0 is a float and throws, and so does the text "2".
std::int64_t requireQuantity(const Json &value)
{
    if (value.is_null())
        return 1;
    // The JSON parser stores non-negative integers as unsigned, so most quantities take this
    // branch. Only values above the int64 maximum are rejected.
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

// A string `locationId` is skipped, giving an empty object and so the default business name.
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

// 24 characters hold every 64-bit integer with its sign. For floats, ".0" is added only to finite
// results with neither '.' nor 'e', e.g. "3" becomes "3.0", while "1e21" and non-finite results
// stay as they are.
NumberText numberTextForm(const Json &number)
{
    NumberText text;
    char digits[24];
    if (number.is_number_unsigned()) {
        const auto result = std::to_chars(digits, digits + sizeof digits, number.get<std::uint64_t>());
        text.append(std::string_view(digits, std::size_t(result.ptr - digits)));
    } else if (number.is_number_integer()) {
        const auto result = std::to_chars(digits, digits + sizeof digits, number.get<std::int64_t>());
        text.append(std::string_view(digits, std::size_t(result.ptr - digits)));
    } else {
        const double value = number.get<double>();
        text = numberToChars(value);
        if (std::isfinite(value) && text.view().find_first_of(".e") == std::string_view::npos)
            text.append(".0");
    }
    return text;
}

QString textForm(const Json &value, QStringView fallback)
{
    QString text;
    forEachTextFormUnit(value, fallback, [&text](char16_t unit) { text.append(QChar(unit)); });
    return text;
}

// Any non-null value that is not a string counts as text, even false or an empty list, because
// their text forms are "false" and "[]".
bool hasText(const Json &value)
{
    if (value.is_null() || value.is_discarded())
        return false;
    if (!value.is_string())
        return true;
    const std::string &text = value.get_ref<const std::string &>();
    // Qt drops a leading byte order mark, so a text of nothing else reads as empty.
    return isPlainUtf8(text) ? !text.empty() : !QString::fromStdString(text).isEmpty();
}

// Records the starting column so that only the name is upper-cased, not a label written before it.
TicketLine &writeBusinessName(TicketLine &line, const Json &location)
{
    const int from = line.column();
    return line.folded(member(location, "name"), kDefaultBusinessName).upperCaseFrom(from);
}

// With both parts absent, the joined " " trims to nothing. With only a name, no trailing space is
// left.
TicketLine &writeWaiterName(TicketLine &line, const Json &createdBy)
{
    ScratchText joined;
    joined.append(member(createdBy, "name"));
    joined.append(u' ');
    joined.append(member(createdBy, "lastname"));
    return line.folded(joined.trimmed());
}

TicketLine &writeTableName(TicketLine &line, const Json &table)
{
    return line.folded(member(table, "name"), kDefaultTableName);
}

TicketLine &writeItemDescription(TicketLine &line, const Json &item)
{
    const Json &portion = member(item, "portion");
    ScratchText label;
    // The `size` and `type` of an object portion are appended one after the other. A portion that
    // is not an object appends its text form.
    if (portion.is_object()) {
        label.append(member(portion, "size"));
        label.append(member(portion, "type"));
    } else if (!portion.is_null()) {
        label.append(portion);
    }

    line.folded(member(item, "name"), kDefaultItemName);
    // The label is left out when nothing of it survives the folding.
    const int labelStart = line.column();
    line.text(u" (").folded(label.trimmed());
    if (line.column() == labelStart + 2)
        line.cutPlain(labelStart, 0);
    else
        line.text(u")");
    return line;
}

} // namespace zorvi::tickets
