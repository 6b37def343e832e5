#include "core/json/json.h"

namespace zorvi {

QString jsonValueText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    // Numbers in their shortest decimal form; arrays and objects as compact JSON.
    return QString::fromStdString(value.dump());
}

} // namespace zorvi
