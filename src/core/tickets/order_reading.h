#pragma once

#include "core/json/json.h"
#include "core/tickets/ecma_number.h"
#include "core/tickets/ticket_text.h"

#include <QString>

#include <cstdint>

// How the ticket builders read the order map that the web application sends.
namespace zorvi::tickets {

class TicketLine;

// An extra without a name prints as this on both tickets.
inline constexpr QStringView kDefaultExtraName = u"Extra";

// The value under `key`, or null when `object` is no object or lacks the key.
const Json &member(const Json &object, const char *key);

// The readers hand out references into the order (or to a shared empty value), never copies:
// a large order is read, not duplicated.
// An object field: null gives an empty object; anything else but an object is an error.
const Json &requireObject(const Json &value, const char *what);
// A list field: null gives an empty list; anything else but a list is an error.
const Json &requireList(const Json &value, const char *what);
// Cents as a floating-point amount in pesos: null counts as 0; a non-number is an error.
double requireAmount(const Json &value, const char *what);
// A whole number (integer JSON number); null gives 1. Texts and fractional numbers, even 2.0, are errors.
std::int64_t requireQuantity(const Json &value);

// The location of the header: `location`, or in its absence `locationId` when that describes
// one. A `location` that is not an object is an error; a `locationId` that is a bare
// identifier describes nothing and gives an empty object.
const Json &resolveLocation(const Json &order);

// The text a ticket prints for an order value: texts as they are, integers in decimal,
// floating-point numbers as ECMAScript writes them with ".0" added when they would read as
// an integer, booleans as words, lists and objects as compact JSON. Null and absent give `fallback`.
QString textForm(const Json &value, QStringView fallback = {});
// True when the text form of `value` without a fallback is not empty.
bool hasText(const Json &value);

// The text form of a JSON number.
NumberText numberTextForm(const Json &number);

// The text form handed out a code unit at a time, so that a line can take it without a string in between.
template<typename Unit>
void forEachTextFormUnit(const Json &value, QStringView fallback, Unit &&unit)
{
    const auto ascii = [&unit](std::string_view text) {
        for (const char character : text)
            unit(char16_t(character));
    };
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        for (const QChar ch : fallback)
            unit(ch.unicode());
        return;
    case Json::value_t::string:
        forEachUtf16Unit(value.get_ref<const std::string &>(), unit);
        return;
    case Json::value_t::boolean:
        ascii(value.get<bool>() ? "true" : "false");
        return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        ascii(numberTextForm(value).view());
        return;
    default:
        forEachUtf16Unit(value.dump(-1, ' ', false, Json::error_handler_t::replace), unit);
        return;
    }
}

// Business name: folded, upper-cased, "ZORVI POS" by default.
TicketLine &writeBusinessName(TicketLine &line, const Json &location);
// Waiter: name and lastname joined by a space, trimmed, folded.
TicketLine &writeWaiterName(TicketLine &line, const Json &createdBy);
// Table name folded, "Para llevar" by default or without a table.
TicketLine &writeTableName(TicketLine &line, const Json &table);
// Item description: folded name ("Producto" by default) and, when there is one, " (portion)".
TicketLine &writeItemDescription(TicketLine &line, const Json &item);

} // namespace zorvi::tickets
