#include "core/tickets/ticket_dates.h"

#include "core/tickets/ticket_writer.h"

#include <QVarLengthArray>

#include <charconv>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

namespace zorvi::tickets {

namespace {

// The parts of an ISO 8601 date or date-time as written: T or space before the time, optional
// seconds and fraction, optional Z or numeric offset. Read, not yet checked to be a real date.
struct IsoDateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    bool hasTime = false;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0; // the first three digits of the fraction
    bool hasOffset = false;
    bool isUtc = false; // Z
    int offsetSign = 1;
    int offsetHours = 0;
    int offsetMinutes = 0;
};

// Reads a text from left to right; every step either takes what it wants or takes nothing.
class TextReader
{
public:
    explicit TextReader(std::string_view text) : m_text(text) {}

    bool atEnd() const { return m_at == m_text.size(); }
    bool take(char wanted)
    {
        if (atEnd() || m_text[m_at] != wanted)
            return false;
        ++m_at;
        return true;
    }
    bool takeOneOf(std::string_view wanted, char *taken = nullptr)
    {
        if (atEnd() || wanted.find(m_text[m_at]) == std::string_view::npos)
            return false;
        if (taken)
            *taken = m_text[m_at];
        ++m_at;
        return true;
    }
    // Exactly `count` ASCII digits as a number.
    bool takeDigits(int count, int &value)
    {
        if (m_text.size() - m_at < std::size_t(count))
            return false;
        int number = 0;
        for (int i = 0; i < count; ++i) {
            const char digit = m_text[m_at + std::size_t(i)];
            if (digit < '0' || digit > '9')
                return false;
            number = number * 10 + (digit - '0');
        }
        m_at += std::size_t(count);
        value = number;
        return true;
    }
    // A fraction of a second: one digit or more, of which the first three count, as milliseconds.
    bool takeFraction(int &milliseconds)
    {
        const std::size_t first = m_at;
        int value = 0;
        while (!atEnd() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            if (m_at - first < 3)
                value = value * 10 + (m_text[m_at] - '0');
            ++m_at;
        }
        for (std::size_t digits = m_at - first; digits < 3; ++digits)
            value *= 10;
        milliseconds = value;
        return m_at > first;
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

// The parts of `text` when it has that form; none otherwise. One final line feed may follow: a date
// copied with its line end prints too.
std::optional<IsoDateTime> readIsoDateTime(std::string_view text)
{
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    TextReader reader(text);
    IsoDateTime parts;
    if (!reader.takeDigits(4, parts.year) || !reader.take('-') || !reader.takeDigits(2, parts.month)
        || !reader.take('-') || !reader.takeDigits(2, parts.day))
        return std::nullopt;
    if (reader.atEnd())
        return parts;

    if (!reader.takeOneOf("T ") || !reader.takeDigits(2, parts.hour) || !reader.take(':')
        || !reader.takeDigits(2, parts.minute))
        return std::nullopt;
    parts.hasTime = true;
    if (reader.take(':')) {
        if (!reader.takeDigits(2, parts.second))
            return std::nullopt;
        if (reader.takeOneOf(".,") && !reader.takeFraction(parts.millisecond))
            return std::nullopt;
    }

    char sign = 0;
    if (reader.take('Z')) {
        parts.hasOffset = true;
        parts.isUtc = true;
    } else if (reader.takeOneOf("+-", &sign)) {
        parts.hasOffset = true;
        parts.offsetSign = sign == '-' ? -1 : 1;
        if (!reader.takeDigits(2, parts.offsetHours))
            return std::nullopt;
        // Minutes may follow, with or without a colon; a colon needs them.
        const bool colon = reader.take(':');
        if (!reader.takeDigits(2, parts.offsetMinutes) && colon)
            return std::nullopt;
    }
    if (!reader.atEnd())
        return std::nullopt;
    return parts;
}

// Qt converts the local time of dates before 1970 and after 2037 in ways of its own; within these
// years it asks the C library, as this file does.
constexpr int kFirstPlainYear = 1971;
constexpr int kLastPlainYear = 2036;

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(int year, int month, int day)
{
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = int(year - era * 400);
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Seconds of a wall-clock reading counted as if it were UTC.
std::int64_t wallSeconds(int year, int month, int day, int hour, int minute, int second)
{
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

std::optional<std::tm> localAt(std::int64_t instant)
{
    const std::time_t seconds = std::time_t(instant);
    std::tm local;
    if (!localtime_r(&seconds, &local))
        return std::nullopt;
    return local;
}

// True when some instant reads `wall` on the local clock: a wall time that a change to daylight
// saving time skips reads on no clock, and Qt refuses it.
bool existsLocally(std::int64_t wall)
{
    std::int64_t instant = wall;
    for (int step = 0; step < 3; ++step) {
        const auto local = localAt(instant);
        if (!local)
            return false;
        const std::int64_t reads = wallSeconds(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                                               local->tm_hour, local->tm_min, local->tm_sec);
        if (reads == wall)
            return true;
        instant += wall - reads;
    }
    return false;
}

TicketTime timeOf(const std::tm &local)
{
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

TicketTime timeOf(const QDateTime &local)
{
    const QDate date = local.date();
    const QTime time = local.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute()};
}

// The local time of an ordinary `createdAt` straight from the C library, one conversion for the
// ticket; none when it is unreadable, or unusual enough to be left to Qt.
std::optional<TicketTime> plainLocalTime(const Json &createdAt)
{
    if (!createdAt.is_string())
        return std::nullopt;
    const auto parts = readIsoDateTime(createdAt.get_ref<const std::string &>());
    if (!parts || parts->year < kFirstPlainYear || parts->year > kLastPlainYear
        || !QDate::isValid(parts->year, parts->month, parts->day) || parts->hour > 23 || parts->minute > 59
        || parts->second > 59 || parts->offsetHours > 23 || parts->offsetMinutes > 59)
        return std::nullopt;

    const std::int64_t wall =
        wallSeconds(parts->year, parts->month, parts->day, parts->hour, parts->minute, parts->second);
    // The zone is read again for every ticket: the machine's zone may have changed since the last.
    tzset();
    if (parts->hasOffset) {
        const int offset = parts->offsetSign * (parts->offsetHours * 3600 + parts->offsetMinutes * 60);
        const auto local = localAt(wall - offset);
        return local ? std::optional(timeOf(*local)) : std::nullopt;
    }
    if (!existsLocally(wall))
        return std::nullopt;
    return TicketTime{parts->year, parts->month, parts->day, parts->hour, parts->minute};
}

template<typename Unit>
void forEachDateUnit(const TicketTime &time, QStringView pattern, Unit &&unit)
{
    for (qsizetype i = 0; i < pattern.size();) {
        const char16_t letter = pattern[i].unicode();
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == letter)
            ++run;
        // At least `run` digits, zeros in front.
        const auto number = [&](int value) {
            char digits[16];
            const char *end = std::to_chars(digits, digits + sizeof digits, value).ptr;
            for (qsizetype length = end - digits; length < run; ++length)
                unit(u'0');
            for (const char *digit = digits; digit < end; ++digit)
                unit(char16_t(*digit));
        };
        switch (letter) {
        case u'd': number(time.day); break;
        case u'M': number(time.month); break;
        case u'y': number(time.year); break;
        case u'h': number(time.hour % 12 == 0 ? 12 : time.hour % 12); break;
        case u'm': number(time.minute); break;
        case u'a':
            unit(time.hour < 12 ? u'A' : u'P');
            unit(u'M');
            break;
        default:
            for (qsizetype copy = 0; copy < run; ++copy)
                unit(letter);
            break;
        }
        i += run;
    }
}

} // namespace

QDateTime parseIsoDateTime(const Json &value)
{
    if (!value.is_string())
        return {};
    const auto parts = readIsoDateTime(value.get_ref<const std::string &>());
    if (!parts)
        return {};

    const QDate date(parts->year, parts->month, parts->day);
    if (!date.isValid())
        return {};
    QTime time(0, 0);
    if (parts->hasTime) {
        if (parts->hour > 23 || parts->minute > 59 || parts->second > 59)
            return {};
        time = QTime(parts->hour, parts->minute, parts->second, parts->millisecond);
    }

    if (!parts->hasOffset)
        return QDateTime(date, time, Qt::LocalTime);
    int offsetSeconds = 0;
    if (!parts->isUtc) {
        if (parts->offsetHours > 23 || parts->offsetMinutes > 59)
            return {};
        offsetSeconds = parts->offsetSign * (parts->offsetHours * 3600 + parts->offsetMinutes * 60);
    }
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds).toLocalTime();
}

TicketTime ticketTime(const Json &createdAt, const QDateTime &now)
{
    if (const auto plain = plainLocalTime(createdAt))
        return *plain;
    const QDateTime parsed = parseIsoDateTime(createdAt);
    return timeOf(parsed.isValid() ? parsed.toLocalTime() : now.toLocalTime());
}

QString formatTicketDate(const TicketTime &time, QStringView pattern)
{
    QString text;
    forEachDateUnit(time, pattern, [&text](char16_t unit) { text.append(QChar(unit)); });
    return text;
}

TicketLine &writeTicketDate(TicketLine &line, const TicketTime &time, QStringView pattern)
{
    QVarLengthArray<char16_t, 64> units;
    forEachDateUnit(time, pattern, [&units](char16_t unit) { units.append(unit); });
    return line.text(QStringView(units.constData(), units.size()));
}

QString ticketDateText(const Json &createdAt, QStringView pattern, const QDateTime &now)
{
    return formatTicketDate(ticketTime(createdAt, now), pattern);
}

} // namespace zorvi::tickets
