/*
 * Applies the header's per-unit folding and control stripping to whole strings, and decides
 * whether the header's own UTF-8 reader may be used. isPlainUtf8 walks the bytes once and accepts
 * only well-formed sequences that contain none of the code points Qt may decode apart.
 * forEachUtf16Unit relies on that answer when it skips its own bounds and validity checks.
 */
#include "core/tickets/ticket_text.h"

#include <cstring>

namespace zorvi::tickets {

namespace {

bool isContinuation(std::uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// The code points Qt may decode apart from the others: the byte order mark it drops at the start
// of a text, and the noncharacters.
bool isSetApart(std::uint32_t point)
{
    // The last test catches U+FFFE and U+FFFF in every plane, U+1FFFE for example.
    return point == 0xFEFF || (point >= 0xFDD0 && point <= 0xFDEF) || (point & 0xFFFE) == 0xFFFE;
}

} // namespace

QString sanitize(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        if (const auto kept = foldedUnit(ch.unicode()))
            result.append(QChar(*kept));
    }
    return result;
}

QString stripControlCodeUnits(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        if (!reachesPrinterAsControl(ch.unicode()))
            result.append(ch);
    }
    return result;
}

bool isPlainUtf8(std::string_view utf8)
{
    const auto *byte = reinterpret_cast<const std::uint8_t *>(utf8.data());
    const auto *end = byte + utf8.size();
    while (byte < end) {
        // Order texts are mostly ASCII: eight bytes at a time while none has its high bit set.
        if (end - byte >= 8) {
            std::uint64_t eight;
            std::memcpy(&eight, byte, sizeof eight);
            if ((eight & 0x8080808080808080u) == 0) {
                byte += 8;
                continue;
            }
        }
        const std::uint8_t lead = *byte;
        if (lead < 0x80) {
            ++byte;
            continue;
        }
        std::uint32_t point;
        int length;
        // Leads 0xC0 and 0xC1 can only begin overlong two-byte forms, and leads above 0xF4 can
        // only begin code points beyond U+10FFFF, so both fail here.
        if (lead >= 0xC2 && lead <= 0xDF) {
            point = lead & 0x1F;
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            point = lead & 0x0F;
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            point = lead & 0x07;
            length = 4;
        } else {
            return false;
        }
        if (end - byte < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if (!isContinuation(byte[i]))
                return false;
            point = (point << 6) | (byte[i] & 0x3F);
        }
        // E0 80 80 decodes to 0 and is overlong; ED A0 80 decodes to 0xD800, a surrogate. Both are
        // refused.
        const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
        const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
        if (overlong || surrogate || point > 0x10FFFF || isSetApart(point))
            return false;
        byte += length;
    }
    return true;
}

} // namespace zorvi::tickets
