/*
 * Builds a deterministic JSON order from one input, the item count, so every ticket and print
 * benchmark renders the same data. Items are dealt in turn to four persons, and fixed remainders
 * of each item's index decide which items get extras, portions or notes.
 */
#pragma once

#include "core/json/json.h"

#include <string>

namespace zorvi::testing {

// A restaurant order of `count` items spread over four diners, with extras, portions and notes
// on some items. bench/node/orders.js builds the same order for the Node.js renderer.
inline Json sampleOrder(int count)
{
    Json persons = Json::array();
    for (int p = 0; p < 4; ++p)
        persons.push_back(Json{{"items", Json::array()}});
    // For count 7, item i goes to person i % 4, so persons 0 to 2 get two items and person 3 gets
    // one. Items 0, 3 and 6 get extras, 1 and 5 a portion, and 2 an observation.
    for (int i = 0; i < count; ++i) {
        // Quantity cycles through 1 to 3, and price takes seven values from 2500 to 3400 in steps
        // of 150.
        Json item{{"quantity", i % 3 + 1},
                  {"name", "Producto " + std::to_string(i + 1) + " de la casa con salsa"},
                  {"price", 2500 + (i % 7) * 150}};
        if (i % 3 == 0)
            item["extras"] = Json::array({Json{{"name", "Queso extra"}, {"price", 500}}, Json{{"name", "Piña"}, {"price", 300}}});
        if (i % 4 == 1)
            item["portion"] = Json{{"size", "Grande"}, {"type", "Orden"}};
        if (i % 5 == 2)
            item["observations"] = "Sin cebolla, poco picante";
        persons[static_cast<std::size_t>(i % 4)]["items"].push_back(std::move(item));
    }
    // Subtotal and total are fixed and are not summed from the items, so they stay the same
    // whatever the count is.
    return Json{{"unique", "A-1024"},
                {"createdAt", "2026-03-05T19:04:00"},
                {"status", "accepted"},
                {"paymentMethod", "TARJETA"},
                {"table", Json{{"name", "Terraza 4"}}},
                {"createdBy", Json{{"name", "Lucía"}, {"lastname", "Pérez"}}},
                {"location",
                 Json{{"name", "Taquería La Zorvi"},
                      {"legalName", "Zorvi Alimentos SA de CV"},
                      {"rfc", "ZAL200101AB1"},
                      {"address", Json{{"street", "Av. Juárez 120"}, {"suburb", "Centro"}, {"city", "Guadalajara"},
                                       {"state", "Jalisco"}, {"zipCode", "44100"}}},
                      {"phone", "33 1234 5678"}}},
                {"persons", persons},
                {"subtotal", 28000},
                {"totalPrice", 32480}};
}

} // namespace zorvi::testing
