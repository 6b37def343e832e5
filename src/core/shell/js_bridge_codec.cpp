#include "core/shell/js_bridge_codec.h"

#include <regex>

namespace zorvi {

namespace {

// ECMAScript grammar, not multi-line: "$" matches only at the very end, so a trailing line feed fails.
const std::regex &_callbackNamePattern()
{
    static const std::regex pattern("^[A-Za-z_$][A-Za-z0-9_$]*$", std::regex::ECMAScript);
    return pattern;
}

} // namespace

InvalidArgumentError::InvalidArgumentError(QString name, QString message, QString invalidValue)
    : std::invalid_argument(QStringLiteral("Invalid argument (%1): %2: \"%3\"").arg(name, message, invalidValue).toStdString()),
      _name(std::move(name)), _message(std::move(message)), _invalidValue(std::move(invalidValue))
{
}

std::string encodeCallbackArgument(const Json &argument)
{
    const std::string json = argument.dump(-1, ' ', false, Json::error_handler_t::replace);
    // "<" and the two line separators only ever occur inside string literals of the JSON text,
    // so replacing them by their escapes keeps both the JSON and the decoded value intact.
    std::string safe;
    safe.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '<') {
            safe += "\\u003c";
        } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80'
                   && (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            safe += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            safe += c;
        }
    }
    return safe;
}

QString buildWindowCallback(const QString &callbackName, const std::vector<Json> &arguments)
{
    const std::string name = callbackName.toStdString();
    if (!std::regex_match(name, _callbackNamePattern()))
        throw InvalidArgumentError(QStringLiteral("callbackName"), QStringLiteral("Invalid callback"), callbackName);

    std::string joined;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            joined += ", ";
        joined += encodeCallbackArgument(arguments[i]);
    }
    const std::string script = "if (typeof window." + name + " === \"function\") {\n  window." + name + "(" + joined
        + ");\n}\n";
    return QString::fromStdString(script);
}

} // namespace zorvi
