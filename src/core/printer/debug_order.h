#pragma once

#include "core/json/json.h"

#include <QLoggingCategory>
#include <QString>

// The developer log: records for attached debugging tools, silent unless the category
// "zorvi.devlog" is enabled (for example QT_LOGGING_RULES="zorvi.devlog.debug=true").
Q_DECLARE_LOGGING_CATEGORY(zorviDevLog)

namespace zorvi {

inline constexpr const char *kDebugOrderRecord = "DEBUG_ORDER_FULL";

// The order as JSON with a two-space indent per level, members in their order.
QString debugOrderText(const Json &order);

// Writes the order to the developer log under the record name "DEBUG_ORDER_FULL"; never throws.
void debugOrder(const Json &order);

} // namespace zorvi
