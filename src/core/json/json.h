#pragma once

// The page's JSON stays above the printer seam: the transports and the other adapters below it
// speak bytes and printer models. src/platform marks its sources, the preferences store aside.
#ifdef ZORVI_BELOW_THE_JSON_SEAM
#error "the page's JSON reached an adapter below the printer seam"
#endif

#include <QString>

#include <nlohmann/json.hpp>

namespace zorvi {

// The page's JSON: objects keep their members in the order they were written.
using Json = nlohmann::ordered_json;

// Text form of a JSON value as the printer record keeps it: texts unchanged,
// numbers in decimal, booleans as "true"/"false", anything else as compact JSON.
QString jsonValueText(const Json &value);

} // namespace zorvi
