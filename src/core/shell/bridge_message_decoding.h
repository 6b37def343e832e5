#pragma once

#include "core/json/json.h"

#include <QString>

namespace zorvi {

// The JSON value of a message the page posted on the PrintBridge channel, read the way the page
// meant it. Throws when the text is not JSON or nests too deep to be an order.
Json decodeBridgeMessage(const QString &message);

} // namespace zorvi
