/*
 * Writes orders as two-space indented JSON to the developer category, which defaults to info, so
 * debug records stay off until enabled.
 */
#include "core/printer/debug_order.h"

Q_LOGGING_CATEGORY(zorviDevLog, "zorvi.devlog", QtInfoMsg)

namespace zorvi {

QString debugOrderText(const Json &order)
{
    return QString::fromStdString(order.dump(2, ' ', false, Json::error_handler_t::replace));
}

void debugOrder(const Json &order)
{
    // Returns before the order is dumped, so a disabled category does no JSON formatting.
    if (!zorviDevLog().isDebugEnabled())
        return;
    qCDebug(zorviDevLog).noquote() << kDebugOrderRecord << debugOrderText(order);
}

} // namespace zorvi
