#include "core/shell/js_bridge_codec.h"

#include <regex>
#include <string_view>

namespace zorvi {

namespace {

// ECMAScript grammar, not multi-line: "$" matches only at the very end, so a trailing line feed fails.
const std::regex &_callbackNamePattern()
{
    static const std::regex pattern("^[A-Za-z_$][A-Za-z0-9_$]*$", std::regex::ECMAScript);
    return pattern;
}

// In a script's object literal the key "__proto__" sets the object's prototype instead of making a
// member; the computed form ["__proto__"] makes the plain member the page sent.
constexpr std::string_view kPrototypeKey = "__proto__";

bool hasPrototypeKey(const Json &value)
{
    if (value.is_object()) {
        for (const auto &member : value.items())
            if (member.key() == kPrototypeKey || hasPrototypeKey(member.value()))
                return true;
    } else if (value.is_array()) {
        for (const Json &element : value)
            if (hasPrototypeKey(element))
                return true;
    }
    return false;
}

// Compact JSON, with every "__proto__" key written as a computed key.
void appendLiteral(std::string &out, const Json &value)
{
    const auto compact = [](const Json &v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); };
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto &member : value.items()) {
            if (!first)
                out += ',';
            first = false;
            if (member.key() == kPrototypeKey)
                out += "[\"__proto__\"]";
            else
                out += compact(Json(member.key()));
            out += ':';
            appendLiteral(out, member.value());
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0)
                out += ',';
            appendLiteral(out, value[i]);
        }
        out += ']';
    } else {
        out += compact(value);
    }
}

std::string scriptLiteral(const Json &value)
{
    if (!hasPrototypeKey(value))
        return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string literal;
    appendLiteral(literal, value);
    return literal;
}

} // namespace

InvalidArgumentError::InvalidArgumentError(QString name, QString message, QString invalidValue)
    : std::invalid_argument(QStringLiteral("Invalid argument (%1): %2: \"%3\"").arg(name, message, invalidValue).toStdString()),
      _name(std::move(name)), _message(std::move(message)), _invalidValue(std::move(invalidValue))
{
}

std::string encodeCallbackArgument(const Json &argument)
{
    const std::string json = scriptLiteral(argument);
    // "<" and the two line separators only ever occur inside string literals of the text, so
    // replacing them by their escapes keeps both the literal and the decoded value intact.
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
