/*
 * Formats doubles the way ECMAScript's Number toString and toFixed(2) do, as ASCII held in a fixed
 * NumberText buffer. numberToChars takes the shortest round-trip digits from std::to_chars in
 * scientific form, then lays them out as an integer, a decimal or exponent notation by
 * ECMAScript's rules. toFixed2Chars computes the exact rounded number of hundredths in 128-bit
 * integers and places the point. The QString wrappers convert the ASCII text with fromLatin1.
 * append copies without checking room, so every text written here must fit the 32 characters.
 */
#include "core/tickets/ecma_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zorvi::tickets {

namespace {

void appendRepeated(NumberText &text, char character, int count)
{
    for (int i = 0; i < count; ++i)
        text.append(character);
}

void appendDecimal(NumberText &text, unsigned __int128 value)
{
    // Forty characters hold the 39 digits of the largest 128-bit value.
    char digits[40];
    char *end = digits + sizeof digits;
    char *first = end;
    // Amounts fit 64 bits; only values near 1e21 take the long way.
    if (value <= UINT64_MAX) {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::uint64_t(value));
        text.append(std::string_view(buffer, std::size_t(result.ptr - buffer)));
        return;
    }
    // Digits are produced last-first and written backwards from the end. Zero never gets here; it
    // takes the 64-bit path and prints "0".
    while (value > 0) {
        *--first = char('0' + int(value % 10));
        value /= 10;
    }
    text.append(std::string_view(first, std::size_t(end - first)));
}

QString latin1(const NumberText &text)
{
    return QString::fromLatin1(text.view().data(), qsizetype(text.view().size()));
}

} // namespace

void NumberText::append(std::string_view part)
{
    std::memcpy(m_chars.data() + m_size, part.data(), part.size());
    m_size += part.size();
}

NumberText numberToChars(double value)
{
    NumberText text;
    // Tested before the sign, since comparisons with NaN are always false.
    if (std::isnan(value)) {
        text.append("NaN");
        return text;
    }
    // Also catches -0, which prints "0" as in ECMAScript.
    if (value == 0) {
        text.append('0');
        return text;
    }
    if (value < 0) {
        text.append('-');
        value = -value;
    }
    // Tested after the sign is written, so negative infinity prints "-Infinity".
    if (std::isinf(value)) {
        text.append("Infinity");
        return text;
    }

    // Shortest round-trip digits, then ECMAScript's choice between plain and exponent form.
    char scientific[32];
    // 123.45 gives "1.2345e+02": digits "12345", k = 5, exponent 2, n = 3.
    const char *end =
        std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific).ptr;
    char digitBuffer[24];
    int k = 0;
    const char *at = scientific;
    for (; *at != 'e'; ++at) {
        if (*at != '.')
            digitBuffer[k++] = *at;
    }
    // Skips the "e". The loop below then steps over the sign, which to_chars always writes.
    ++at;
    const bool negativeExponent = *at == '-';
    int exponent = 0;
    for (++at; at < end; ++at)
        exponent = exponent * 10 + (*at - '0');
    if (negativeExponent)
        exponent = -exponent;
    const std::string_view digits(digitBuffer, std::size_t(k));
    const int n = exponent + 1;

    // 1e3 has digits "1", k = 1 and n = 4, giving "1000".
    if (k <= n && n <= 21) {
        text.append(digits);
        appendRepeated(text, '0', n - k);
    } else if (0 < n && n <= 21) {
        text.append(digits.substr(0, std::size_t(n)));
        text.append('.');
        text.append(digits.substr(std::size_t(n)));
    } else if (-6 < n && n <= 0) {
        text.append("0.");
        appendRepeated(text, '0', -n);
        text.append(digits);
    } else {
        text.append(digits.substr(0, 1));
        if (k > 1) {
            text.append('.');
            text.append(digits.substr(1));
        }
        const int e = n - 1;
        text.append('e');
        text.append(e < 0 ? '-' : '+');
        char exponentBuffer[8];
        const auto result = std::to_chars(exponentBuffer, exponentBuffer + sizeof exponentBuffer, std::abs(e));
        text.append(std::string_view(exponentBuffer, std::size_t(result.ptr - exponentBuffer)));
    }
    return text;
}

NumberText toFixed2Chars(double value)
{
    // ECMAScript's toFixed also falls back to toString at or above 1e21.
    if (std::isnan(value) || std::isinf(value) || std::fabs(value) >= 1e21)
        return numberToChars(value);

    NumberText text;
    double magnitude = value;
    if (value < 0) {
        text.append('-');
        magnitude = -value;
    }

    // magnitude = mantissa * 2^exponent exactly; round mantissa * 100 * 2^exponent to an integer,
    // a tie going up, without ever leaving exact integer arithmetic.
    unsigned __int128 hundredths = 0;
    if (magnitude != 0) {
        int exponent = 0;
        const double fraction = std::frexp(magnitude, &exponent);
        // The fraction lies in [0.5, 1), so scaling it by 2^53 gives the exact integer mantissa.
        // 0.125 gives 2^52 with exponent -55.
        const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
        exponent -= 53;
        const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 100u;
        if (exponent >= 0) {
            // Below 1e21 the exponent is at most 17, and mantissa * 100 is below 2^60, so the
            // shift stays within 128 bits.
            hundredths = scaled << exponent;
        } else if (-exponent < 100) {
            const int shift = -exponent;
            const unsigned __int128 quotient = scaled >> shift;
            const unsigned __int128 remainder = scaled - (quotient << shift);
            const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
            // 0.125: 100 * 2^52 >> 55 is 12 with a remainder equal to half, so the result rounds
            // up to 13, "0.13". The double nearest 1.005 lies just below it and gives "1.00".
            hundredths = quotient + (remainder >= half ? 1 : 0);
        }
        // Otherwise the value is far below 0.005 and rounds to zero.
    }

    NumberText digits;
    appendDecimal(digits, hundredths);
    // At least one digit before the point: 5 hundredths are "0.05".
    NumberText padded;
    // Pads to at least three digits: 5 becomes "005" and prints "0.05", while 12345 prints
    // "123.45".
    appendRepeated(padded, '0', 3 - int(std::min<std::size_t>(3, digits.view().size())));
    padded.append(digits.view());
    const std::string_view all = padded.view();
    text.append(all.substr(0, all.size() - 2));
    text.append('.');
    text.append(all.substr(all.size() - 2));
    return text;
}

QString numberToString(double value)
{
    return latin1(numberToChars(value));
}

QString toFixed2(double value)
{
    return latin1(toFixed2Chars(value));
}

} // namespace zorvi::tickets
