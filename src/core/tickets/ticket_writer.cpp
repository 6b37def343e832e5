/*
 * Writes tickets straight into one byte list. TicketWriter owns the list and a single TicketLine
 * that appends to it, and each writing call first ends any open line with a line feed. A line
 * opened by beginLine is filled piece by piece, and can be cut back or dropped while it is still
 * the end of the list, because its columns are counted from where it began. Text pieces are either
 * folded to printable ASCII or kept whole except for control units, one UTF-16 code unit per
 * element.
 */
#include "core/tickets/ticket_writer.h"

#include "core/escpos/commands.h"
#include "core/tickets/ecma_number.h"
#include "core/tickets/order_reading.h"
#include "core/tickets/ticket_text.h"

#include <algorithm>
#include <charconv>

namespace zorvi::tickets {

namespace {

void appendAscii(ByteList &bytes, std::string_view text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// Writers of the two text rules, one code unit at a time.
struct FoldInto {
    ByteList &bytes;
    void operator()(char16_t unit) const
    {
        if (const auto kept = foldedUnit(unit))
            bytes.push_back(*kept);
    }
};

struct KeepVerbatimInto {
    ByteList &bytes;
    void operator()(char16_t unit) const
    {
        if (!reachesPrinterAsControl(unit))
            bytes.push_back(unit);
    }
};

} // namespace

TicketLine &TicketLine::text(QStringView units)
{
    // Code units are appended as they are, with no folding or stripping.
    m_bytes.insert(m_bytes.end(), units.utf16(), units.utf16() + units.size());
    return *this;
}

TicketLine &TicketLine::folded(QStringView units)
{
    const FoldInto fold{m_bytes};
    for (const QChar ch : units)
        fold(ch.unicode());
    return *this;
}

TicketLine &TicketLine::verbatim(QStringView units)
{
    const KeepVerbatimInto keep{m_bytes};
    for (const QChar ch : units)
        keep(ch.unicode());
    return *this;
}

TicketLine &TicketLine::folded(const Json &value, QStringView fallback)
{
    forEachTextFormUnit(value, fallback, FoldInto{m_bytes});
    return *this;
}

TicketLine &TicketLine::verbatim(const Json &value, QStringView fallback)
{
    forEachTextFormUnit(value, fallback, KeepVerbatimInto{m_bytes});
    return *this;
}

TicketLine &TicketLine::number(std::int64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    appendAscii(m_bytes, std::string_view(digits, std::size_t(result.ptr - digits)));
    return *this;
}

TicketLine &TicketLine::amount(double pesos)
{
    m_bytes.push_back('$');
    appendAscii(m_bytes, toFixed2Chars(pesos).view());
    return *this;
}

TicketLine &TicketLine::amountRightAligned(double pesos, int width)
{
    const NumberText digits = toFixed2Chars(pesos);
    const int length = 1 + int(digits.view().size());
    // An amount already at least width long gets no spaces and is not cut.
    if (length < width)
        m_bytes.insert(m_bytes.end(), std::size_t(width - length), ' ');
    m_bytes.push_back('$');
    appendAscii(m_bytes, digits.view());
    return *this;
}

TicketLine &TicketLine::padTo(int column)
{
    if (this->column() < column)
        m_bytes.insert(m_bytes.end(), std::size_t(column - this->column()), ' ');
    return *this;
}

TicketLine &TicketLine::cutWithMarker(int from, int limit)
{
    // With from = 10, limit = 20 and column 35, 25 units follow from. The line is cut back to
    // column 28, and ".." brings it to 30.
    if (column() - from > limit) {
        m_bytes.resize(m_start + std::size_t(from + limit - 2));
        m_bytes.insert(m_bytes.end(), 2, '.');
    }
    return *this;
}

TicketLine &TicketLine::cutPlain(int from, int limit)
{
    if (column() - from > limit)
        m_bytes.resize(m_start + std::size_t(from + limit));
    return *this;
}

TicketLine &TicketLine::upperCaseFrom(int from)
{
    // Only a-z change. Units above 0x7E, from verbatim text, are left as they are.
    for (auto unit = m_bytes.begin() + std::ptrdiff_t(m_start) + from; unit != m_bytes.end(); ++unit) {
        if (*unit >= 'a' && *unit <= 'z')
            *unit -= 'a' - 'A';
    }
    return *this;
}

void TicketLine::omitIfEndsAt(int column)
{
    // Only a line that still ends exactly at column is removed, such as an 8-unit label with
    // nothing written after it. Closing the line means no line feed follows it.
    if (this->column() != column)
        return;
    m_bytes.resize(m_start);
    m_open = false;
}

TicketWriter::TicketWriter(std::size_t expectedBytes)
{
    // The expectation is a guess from the order's size; past a long ticket's worth the list grows as
    // it fills, so an order of many empty items claims no more than its ticket takes.
    constexpr std::size_t kLargestReservation = std::size_t(1) << 18;
    m_bytes.reserve(std::min(expectedBytes, kLargestReservation));
}

void TicketWriter::endLine()
{
    // A line that was never opened, or was omitted, gets no line feed, so an omitted line leaves
    // no blank line.
    if (!m_line.m_open)
        return;
    m_bytes.push_back(escpos::kLineFeed);
    m_line.m_open = false;
}

void TicketWriter::command(std::span<const int> bytes)
{
    endLine();
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void TicketWriter::line(QStringView text)
{
    beginLine().text(text);
    endLine();
}

void TicketWriter::rule(char16_t character, int count)
{
    endLine();
    // The rule is written directly with its own line feed, not through the line object.
    m_bytes.insert(m_bytes.end(), std::size_t(count), character);
    m_bytes.push_back(escpos::kLineFeed);
}

void TicketWriter::feed(int count)
{
    endLine();
    m_bytes.insert(m_bytes.end(), std::size_t(count), escpos::kLineFeed);
}

TicketLine &TicketWriter::beginLine()
{
    endLine();
    // The new line starts after any line feed just written, so its columns count from zero.
    m_line.m_start = m_bytes.size();
    m_line.m_open = true;
    return m_line;
}

ByteList TicketWriter::take()
{
    endLine();
    return std::move(m_bytes);
}

ByteList ln(QStringView text)
{
    TicketWriter writer(std::size_t(text.size()) + 1);
    writer.line(text);
    return writer.take();
}

ByteList rule(char16_t character, int count)
{
    TicketWriter writer(std::size_t(count) + 1);
    writer.rule(character, count);
    return writer.take();
}

} // namespace zorvi::tickets
