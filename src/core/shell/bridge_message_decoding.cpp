#include "core/shell/bridge_message_decoding.h"

#include "core/printer/printer_error.h"

#include <optional>
#include <string>
#include <string_view>

namespace zorvi {

namespace {

// Orders are a few levels deep. Copying, encoding and destroying JSON recurse once per level,
// so a message nested without bound would overflow the stack instead of being refused.
constexpr int kMaxMessageDepth = 64;

std::optional<char16_t> hexCodeUnit(std::string_view text, std::size_t at)
{
    if (at + 4 > text.size())
        return std::nullopt;
    char16_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'             ? c - 'a' + 10
            : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                               : -1;
        if (digit < 0)
            return std::nullopt;
        value = char16_t(value * 16 + digit);
    }
    return value;
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The page's JSON.stringify writes a lone surrogate (half an emoji cut off by a substring) as a
// \uXXXX escape, which JavaScript reads back but the JSON reader refuses, and with it the whole
// message. Each such escape becomes U+FFFD, as a lone surrogate posted unescaped does; everything
// else, malformed text included, is left as it is for the reader to judge.
std::string replaceLoneSurrogateEscapes(std::string_view text)
{
    constexpr std::string_view kReplacement = "\\ufffd";
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (!inString) {
            inString = c == '"';
            out += c;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = false;
            out += c;
            ++i;
            continue;
        }
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            ++i;
            continue;
        }
        const std::optional<char16_t> unit = text[i + 1] == 'u' ? hexCodeUnit(text, i + 2) : std::nullopt;
        if (!unit) {
            out.append(text, i, 2);
            i += 2;
            continue;
        }
        if (isHighSurrogate(*unit) && i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u') {
            const std::optional<char16_t> next = hexCodeUnit(text, i + 8);
            if (next && isLowSurrogate(*next)) {
                out.append(text, i, 12);
                i += 12;
                continue;
            }
        }
        if (isHighSurrogate(*unit) || isLowSurrogate(*unit))
            out += kReplacement;
        else
            out.append(text, i, 6);
        i += 6;
    }
    return out;
}

} // namespace

Json decodeBridgeMessage(const QString &message)
{
    return Json::parse(replaceLoneSurrogateEscapes(message.toStdString()), [](int depth, Json::parse_event_t, Json &) {
        if (depth > kMaxMessageDepth)
            throw ZorviError(QStringLiteral("message nested deeper than %1 levels").arg(kMaxMessageDepth));
        return true;
    });
}

} // namespace zorvi
