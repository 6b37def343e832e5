#pragma once

// Expected ticket bytes written out by hand: commands as their literal byte values,
// text lines as their UTF-16 code units plus LF.

#include "core/printer/byte_list.h"

#include <QString>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>

namespace zorvi::testing {

struct Expect {
    ByteList bytes;

    Expect &cmd(std::initializer_list<int> values)
    {
        bytes.insert(bytes.end(), values);
        return *this;
    }
    Expect &line(const QString &text)
    {
        for (const QChar ch : text)
            bytes.push_back(ch.unicode());
        bytes.push_back(10);
        return *this;
    }
    Expect &lf(int count = 1)
    {
        bytes.insert(bytes.end(), std::size_t(count), 10);
        return *this;
    }
};

inline QString sp(int count)
{
    return QString(count, u' ');
}

// Commands and text side by side, so a failing comparison shows where the tickets part.
inline std::string readable(const ByteList &bytes)
{
    std::string out;
    for (const int value : bytes) {
        if (value == 10)
            out += "\\n\n";
        else if (value >= 0x20 && value <= 0x7E)
            out += char(value);
        else
            out += "<" + QString::number(value, 16).toUpper().toStdString() + ">";
    }
    return out;
}

// Sets TZ for the scope and restores the previous value.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *zone)
    {
        if (const char *previous = std::getenv("TZ"))
            m_previous = previous;
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_previous)
            qputenv("TZ", m_previous->c_str());
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    std::optional<std::string> m_previous;
};

} // namespace zorvi::testing
