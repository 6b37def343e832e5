#pragma once

#include "core/json/json.h"
#include "core/printer/byte_list.h"

#include <QDateTime>

namespace zorvi::tickets {

// The customer receipt of `order` (the `order` object of a printTicket message) as ESC/POS
// bytes. `now` stands in for a missing or unreadable `createdAt`. Throws ZorviError for an
// order with a field of the wrong kind, before anything could be sent.
ByteList buildCustomerTicket(const Json &order, const QDateTime &now);

} // namespace zorvi::tickets
