#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

// What of a text reaches the paper: the folding of order texts to the printer's ASCII table, the
// stripping of control bytes from texts printed as they are, and the UTF-16 code units of UTF-8 text.
namespace zorvi::tickets {

// What folding makes of one code unit: the accents of the Spanish menu texts become their base
// letter, and whatever is then outside printable ASCII (0x20-0x7E) goes, "¡" and "¿" with the rest.
constexpr std::optional<char16_t> foldedUnit(char16_t unit)
{
    switch (unit) {
    case u'á': return u'a';
    case u'é': return u'e';
    case u'í': return u'i';
    case u'ó': return u'o';
    case u'ú': return u'u';
    case u'Á': return u'A';
    case u'É': return u'E';
    case u'Í': return u'I';
    case u'Ó': return u'O';
    case u'Ú': return u'U';
    case u'ñ': return u'n';
    case u'Ñ': return u'N';
    default: break;
    }
    if (unit < 0x20 || unit > 0x7E)
        return std::nullopt;
    return unit;
}

// A code unit the printer would take as a control byte: the transport keeps its low eight bits.
constexpr bool reachesPrinterAsControl(char16_t unit)
{
    const int low = unit & 0xFF;
    return low <= 0x1F || low == 0x7F;
}

// Folds Spanish accents to ASCII, drops "¡" and "¿", then drops every code unit outside 0x20-0x7E.
QString sanitize(const QString &text);

// For order texts printed as they are: drops each code unit that would reach the printer as a
// control byte (low eight bits 0x00-0x1F or 0x7F). Everything else is kept.
QString stripControlCodeUnits(const QString &text);

// True when `utf8` is UTF-8 that this reader decodes to exactly what QString::fromUtf8 makes of it:
// well formed, and free of the byte order mark and the noncharacters, which Qt may treat apart.
bool isPlainUtf8(std::string_view utf8);

// Hands each UTF-16 code unit of `utf8` to `unit`, exactly the units of QString::fromUtf8(utf8):
// plain UTF-8 is decoded here, anything else by Qt, replacement characters and all.
template<typename Unit>
void forEachUtf16Unit(std::string_view utf8, Unit &&unit)
{
    if (!isPlainUtf8(utf8)) {
        const QString decoded = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        for (const QChar ch : decoded)
            unit(ch.unicode());
        return;
    }
    const auto *byte = reinterpret_cast<const std::uint8_t *>(utf8.data());
    const auto *end = byte + utf8.size();
    while (byte < end) {
        const std::uint32_t lead = *byte;
        if (lead < 0x80) {
            unit(char16_t(lead));
            ++byte;
        } else if (lead < 0xE0) {
            unit(char16_t(((lead & 0x1F) << 6) | (byte[1] & 0x3F)));
            byte += 2;
        } else if (lead < 0xF0) {
            unit(char16_t(((lead & 0x0F) << 12) | ((byte[1] & 0x3F) << 6) | (byte[2] & 0x3F)));
            byte += 3;
        } else {
            const std::uint32_t point = ((lead & 0x07) << 18) | ((byte[1] & 0x3Fu) << 12) | ((byte[2] & 0x3Fu) << 6)
                                        | (byte[3] & 0x3Fu);
            unit(char16_t(0xD800 + ((point - 0x10000) >> 10)));
            unit(char16_t(0xDC00 + ((point - 0x10000) & 0x3FF)));
            byte += 4;
        }
    }
}

} // namespace zorvi::tickets
