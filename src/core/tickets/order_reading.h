#pragma once

#include "core/json/json.h"

#include <QString>

#include <cstdint>

// How the ticket builders read the order map that the web application sends.
namespace zorvi::tickets {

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

// Business name: folded, upper-cased, "ZORVI POS" by default.
QString businessName(const Json &location);
// Waiter: name and lastname joined by a space, trimmed, folded.
QString waiterName(const Json &createdBy);
// Table name folded, "Para llevar" by default or without a table.
QString tableName(const Json &table);
// Item description: folded name ("Producto" by default) and, when there is one, " (portion)".
QString itemDescription(const Json &item);

} // namespace zorvi::tickets
