/*
 * Helpers shared by the preview tests: a way to write a job as a list of bytes and strings, the
 * short test page built that way, and the expected text of padding and cut lines.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>

namespace zorvi::testing {

// A job written the way the bytes are listed: numbers are bytes, strings their Latin-1 bytes.
struct JobPart {
    // Only the low eight bits of the number are kept, so byte values are written as 0 to 255.
    JobPart(int byte) : bytes(1, char(byte)) {}
    // Copies only up to the first zero byte, so a zero inside a job must be given as the number 0.
    JobPart(const char *text) : bytes(text) {}
    JobPart(QByteArray data) : bytes(std::move(data)) {}
    QByteArray bytes;
};

// Parts are joined in the order given, with nothing added between them.
inline QByteArray job(std::initializer_list<JobPart> parts)
{
    QByteArray result;
    for (const JobPart &part : parts)
        result += part.bytes;
    return result;
}

// The 70-byte short test page.
inline QByteArray shortTestPage()
{
    return job({0x1B, 0x24, 0x00, 0x00, 0x1B, 0x61, 0x31, 0x1B, 0x45, 0x01, 0x1D, 0x21, 0x11, 0x1C, 0x2E,
                "ZORVI POS", 0x0A,
                0x1B, 0x24, 0x00, 0x00, 0x1B, 0x45, 0x00, 0x1D, 0x21, 0x00, 0x1C, 0x2E,
                "Test Print Successful", 0x0A,
                0x1B, 0x64, 0x02, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x30});
}

inline QString spaces(int count) { return QString(count, QLatin1Char(' ')); }

inline const QString kFullCut = QStringLiteral("--------------------- cut ----------------------");
inline const QString kPartialCut = QStringLiteral("----------------- partial cut ------------------");

} // namespace zorvi::testing
