#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <string_view>

// Numbers as the web application writes them (ECMAScript), so the tickets print amounts and
// quantities with the same digits as the page shows.
namespace zorvi::tickets {

// A number written out in ASCII and held in place: writing one allocates nothing.
class NumberText
{
public:
    std::string_view view() const { return {m_chars.data(), m_size}; }
    void append(std::string_view part);
    void append(char character) { m_chars[m_size++] = character; }

private:
    // The longest text, "-1.2345678901234567e-308" or "-0.000001234567890123456", with ".0" added.
    std::array<char, 32> m_chars;
    std::size_t m_size = 0;
};

// ECMAScript Number.prototype.toString for a double.
NumberText numberToChars(double value);
// ECMAScript Number.prototype.toFixed(2): exact binary value, ties away from zero.
NumberText toFixed2Chars(double value);

QString numberToString(double value);
QString toFixed2(double value);

} // namespace zorvi::tickets
