/*
 * Turns order values into the characters and bytes of a ticket. Text is folded or stripped to what
 * the printer's ASCII table can show, padded and cut by UTF-16 code units, and written as one list
 * element per code unit followed by a line feed. Numbers are written the way ECMAScript's toString
 * and toFixed(2) write them, using shortest round-trip digits and exact binary arithmetic so that
 * amounts match to the cent. Dates are read from ISO 8601 text into local time and formatted with
 * a few pattern letters, falling back to a given current time.
 */
#include "core/tickets/ticket_encoding.h"

#include "core/escpos/commands.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace zorvi::tickets {

namespace {

// The accents of the Spanish menu texts that fold to a base letter.
char16_t foldedLetter(char16_t unit)
{
    // Only these twelve precomposed letters fold. A letter such as 'ü' is not among them, so
    // sanitize drops it, and a combining accent after a base letter is dropped while the letter
    // stays.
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
    default: return unit;
    }
}

bool isPrintableAscii(char16_t unit)
{
    return unit >= 0x20 && unit <= 0x7E;
}

std::string uint128ToDecimal(unsigned __int128 value)
{
    if (value == 0)
        return "0";
    std::string digits;
    // Takes the lowest digit on each pass and puts it in front: 1234 builds "4", "34", "234",
    // "1234".
    while (value > 0) {
        digits.insert(digits.begin(), char('0' + int(value % 10)));
        value /= 10;
    }
    return digits;
}

} // namespace

QString sanitize(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        // Folding comes before the range test, so 'ñ' (0xF1, outside the range) survives as 'n'.
        const char16_t unit = foldedLetter(ch.unicode());
        // "¡" and "¿" fall outside the printable range and vanish with the rest.
        if (isPrintableAscii(unit))
            result.append(QChar(unit));
    }
    return result;
}

QString stripControlCodeUnits(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        // Only the low byte is tested, so U+010A (low byte 0x0A) is dropped like a line feed,
        // while U+00E9 (low byte 0xE9) is kept.
        const int low = ch.unicode() & 0xFF;
        if (low <= 0x1F || low == 0x7F)
            continue;
        result.append(ch);
    }
    return result;
}

ByteList ln(const QString &text)
{
    ByteList bytes;
    bytes.reserve(std::size_t(text.size()) + 1);
    // Each UTF-16 code unit becomes one element as it is; a surrogate pair gives two elements.
    for (const QChar ch : text)
        bytes.push_back(ch.unicode());
    bytes.push_back(escpos::kLineFeed);
    return bytes;
}

ByteList rule(QChar character, int count)
{
    return ln(QString(count, character));
}

QString padRight(const QString &text, int width)
{
    return text.size() >= width ? text : text + QString(width - text.size(), u' ');
}

QString padLeft(const QString &text, int width)
{
    return text.size() >= width ? text : QString(width - text.size(), u' ') + text;
}

QString cutWithMarker(const QString &text, int limit)
{
    // With a limit of 10, a text of 12 units becomes its first 8 units plus "..", exactly 10
    // units.
    if (text.size() <= limit)
        return text;
    return text.left(limit - 2) + QStringLiteral("..");
}

QString cutPlain(const QString &text, int limit)
{
    return text.size() <= limit ? text : text.left(limit);
}

QString numberToString(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    // The zero test also catches -0, which prints as "0", as ECMAScript prints it.
    if (value == 0)
        return QStringLiteral("0");
    if (value < 0)
        return u'-' + numberToString(-value);
    if (std::isinf(value))
        return QStringLiteral("Infinity");

    // Shortest round-trip digits, then ECMAScript's choice between plain and exponent form.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    // "1.23456e+02" splits into the digits "123456" (k = 6) and the exponent 2. So n = 3 is the
    // position of the decimal point, counted from the first digit.
    const auto ePos = scientific.find('e');
    std::string digits = scientific.substr(0, ePos);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::stoi(scientific.substr(ePos + 1));
    const int k = int(digits.size());
    const int n = exponent + 1;

    std::string text;
    // 1500 has digits "15", k = 2, n = 4, giving "15" and two zeros. Plain integer form holds up
    // to n = 21.
    if (k <= n && n <= 21) {
        text = digits + std::string(std::size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        text = digits.substr(0, std::size_t(n)) + '.' + digits.substr(std::size_t(n));
    } else if (-6 < n && n <= 0) {
        text = "0." + std::string(std::size_t(-n), '0') + digits;
    } else {
        // 1e21 has n = 22 and gives "1e+21"; 1.5e-7 has n = -6 and gives "1.5e-7".
        const int e = n - 1;
        const std::string exponentText = std::string(e < 0 ? "-" : "+") + std::to_string(std::abs(e));
        if (k == 1)
            text = digits + 'e' + exponentText;
        else
            text = digits.substr(0, 1) + '.' + digits.substr(1) + 'e' + exponentText;
    }
    return QString::fromLatin1(text);
}

QString toFixed2(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    // From 1e21 up, toFixed falls back to toString, so such amounts print in exponent form.
    if (std::isinf(value) || std::fabs(value) >= 1e21)
        return numberToString(value);

    QString sign;
    double magnitude = value;
    // Rounding works on the magnitude, with the sign put back afterwards, so ties go away from
    // zero on both sides.
    if (value < 0) {
        sign = QStringLiteral("-");
        magnitude = -value;
    }

    // magnitude = mantissa * 2^exponent exactly; round mantissa * 100 * 2^exponent to an integer,
    // a tie going up, without ever leaving exact integer arithmetic.
    unsigned __int128 hundredths = 0;
    if (magnitude != 0) {
        int exponent = 0;
        // The fraction lies in [0.5, 1). Scaling it by 2^53 gives an exact integer mantissa, so
        // magnitude = mantissa * 2^(exponent - 53) with no rounding.
        const double fraction = std::frexp(magnitude, &exponent);
        const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
        exponent -= 53;
        // The mantissa is below 2^53, so times 100 it stays below 2^60. Values under 1e21 have an
        // exponent of at most 17 here, so the left shift fits in 128 bits.
        const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 100u;
        if (exponent >= 0) {
            hundredths = scaled << exponent;
        } else if (-exponent < 100) {
            const int shift = -exponent;
            // The quotient is the whole hundredths, and the remainder is compared with half the
            // divisor. The double for 1.005 lies just below 1.005, so it gives 100 with a
            // remainder under half, and prints "1.00".
            const unsigned __int128 quotient = scaled >> shift;
            const unsigned __int128 remainder = scaled - (quotient << shift);
            const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
            hundredths = quotient + (remainder >= half ? 1 : 0);
        }
        // Otherwise the value is far below 0.005 and rounds to zero.
    }

    std::string digits = uint128ToDecimal(hundredths);
    // Pads the digits to at least three so the point fits before the last two: 5 hundredths become
    // "005", then "0.05".
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    digits.insert(digits.size() - 2, 1, '.');
    return sign + QString::fromLatin1(digits);
}

QString textForm(const Json &value, const QString &fallback)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return fallback;
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string &>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float: {
        const double number = value.get<double>();
        QString text = numberToString(number);
        // A float that reads as an integer gets ".0" (5.0 gives "5.0"). Exponent forms such as
        // "1e+21" and the texts for infinity are left as they are.
        if (std::isfinite(number) && !text.contains(u'.') && !text.contains(u'e'))
            text += QStringLiteral(".0");
        return text;
    }
    default:
        // Compact JSON with no indentation; invalid UTF-8 in strings is replaced instead of
        // throwing.
        return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

QDateTime parseIsoDateTime(const Json &value)
{
    if (!value.is_string())
        return {};
    static const QRegularExpression pattern(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})"
        "(?:[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]+))?)?"
        "(Z|[+-][0-9]{2}(?::?[0-9]{2})?)?)?$"));
    const auto match = pattern.match(QString::fromStdString(value.get_ref<const std::string &>()));
    if (!match.hasMatch())
        return {};

    // QDate rejects dates such as month 13 or February 30, and the value then reads as unreadable.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return {};
    QTime time(0, 0);
    if (match.hasCaptured(4)) {
        const int hour = match.captured(4).toInt();
        const int minute = match.captured(5).toInt();
        const int second = match.hasCaptured(6) ? match.captured(6).toInt() : 0;
        // The fraction is cut to milliseconds without rounding: ".5" gives 500 and ".1234" gives
        // 123.
        const int millis = match.hasCaptured(7) ? match.captured(7).left(3).leftJustified(3, u'0').toInt() : 0;
        if (hour > 23 || minute > 59 || second > 59)
            return {};
        time = QTime(hour, minute, second, millis);
    }

    const QString zone = match.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    int offsetSeconds = 0;
    if (zone != u"Z") {
        // Offsets may be "+05", "+0530" or "+05:30". Once the sign and colon are dropped, "+05:30"
        // gives 5 hours 30 minutes, 19800 seconds.
        const QString digits = zone.mid(1).remove(u':');
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return {};
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(u'-') ? -1 : 1);
    }
    // The clock time is read as UTC and the offset is taken off: 10:00+05:30 becomes 04:30 UTC,
    // then local time.
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds).toLocalTime();
}

QString formatTicketDate(const QDateTime &local, QStringView pattern)
{
    const QDate date = local.date();
    const QTime time = local.time();
    QString out;
    // A run of equal characters is one field, and its length is the minimum width: "dd" on day 5
    // gives "05", while "yyyy" never cuts a longer number.
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar letter = pattern[i];
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == letter)
            ++run;
        const auto number = [run](int value) { return QString::number(value).rightJustified(run, u'0'); };
        switch (letter.unicode()) {
        case u'd': out += number(date.day()); break;
        case u'M': out += number(date.month()); break;
        case u'y': out += number(date.year()); break;
        // Twelve-hour clock: hour 0 prints as 12, and hour 13 as 1.
        case u'h': out += number(time.hour() % 12 == 0 ? 12 : time.hour() % 12); break;
        case u'm': out += number(time.minute()); break;
        case u'a': out += time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"); break;
        default: out += pattern.mid(i, run).toString(); break;
        }
        i += run;
    }
    return out;
}

QString ticketDateText(const Json &createdAt, QStringView pattern, const QDateTime &now)
{
    const QDateTime parsed = parseIsoDateTime(createdAt);
    // An invalid result means the value was missing or unreadable.
    return formatTicketDate(parsed.isValid() ? parsed.toLocalTime() : now.toLocalTime(), pattern);
}

void TicketWriter::line(const QString &text)
{
    const ByteList encoded = ln(text);
    m_bytes.insert(m_bytes.end(), encoded.begin(), encoded.end());
}

void TicketWriter::feed(int count)
{
    m_bytes.insert(m_bytes.end(), std::size_t(count), escpos::kLineFeed);
}

} // namespace zorvi::tickets
