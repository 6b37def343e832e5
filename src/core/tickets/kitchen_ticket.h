#pragma once

#include "core/json/json.h"
#include "core/printer/byte_list.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace zorvi::tickets {

// The order of a kitchen message: a copy of its `order` object when it has one, else of the message.
Json extractOrderPayload(const Json &message);

// What the kitchen prepares: the object entries of the message's `items` list when it is one;
// else its `item` object; else the object items of every object person of the order.
std::vector<Json> extractKitchenItems(const Json &message, const Json &order);

// The lower-cased `status` of the message's own top level when it is present and not
// "accepted": such a message is left unprinted. None when the message is to be printed.
std::optional<QString> ignoredKitchenStatus(const Json &message);

// The kitchen ticket of a bridge message as ESC/POS bytes. `now` stands in for a missing or
// unreadable `createdAt`. Throws ZorviError when a header field is of the wrong kind.
ByteList buildKitchenTicket(const Json &message, const QDateTime &now);

} // namespace zorvi::tickets
