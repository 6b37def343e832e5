#pragma once

#include "core/json/json.h"
#include "core/printer/byte_list.h"

#include <QStringView>

#include <cstdint>
#include <span>

// How tickets are put together: commands as their bytes, text lines as their UTF-16 code units and
// LF, written in ticket order straight into one byte list.
namespace zorvi::tickets {

inline constexpr int kPaperColumns = 48;

class TicketWriter;

// The line being written. Its code units go straight into the ticket's bytes; columns count them
// from the start of the line. The line ends (LF) with the next thing the writer writes.
class TicketLine
{
public:
    TicketLine(const TicketLine &) = delete;
    TicketLine &operator=(const TicketLine &) = delete;

    TicketLine &text(QStringView units);
    // As sanitize and stripControlCodeUnits make them.
    TicketLine &folded(QStringView units);
    TicketLine &verbatim(QStringView units);
    // The text form of an order value (textForm), folded or with its control units stripped.
    TicketLine &folded(const Json &value, QStringView fallback = {});
    TicketLine &verbatim(const Json &value, QStringView fallback = {});
    TicketLine &number(std::int64_t value);
    // "$" and the amount with two decimals (toFixed2); right-aligned in `width` columns, never cut.
    TicketLine &amount(double pesos);
    TicketLine &amountRightAligned(double pesos, int width);
    // Spaces up to `column`; a line that reaches it already stays as it is.
    TicketLine &padTo(int column);
    // What was written from `from` on keeps at most `limit` units: its first limit - 2 and ".."
    // when cut with the marker, its first `limit` when cut plainly.
    TicketLine &cutWithMarker(int from, int limit);
    TicketLine &cutPlain(int from, int limit);
    // Upper-cases the ASCII letters written from `from` on.
    TicketLine &upperCaseFrom(int from);
    // Leaves the whole line out when it ends at `column`: the value after its label printed as nothing.
    void omitIfEndsAt(int column);

    int column() const { return int(m_bytes.size() - m_start); }

private:
    friend class TicketWriter;
    explicit TicketLine(ByteList &bytes) : m_bytes(bytes) {}

    ByteList &m_bytes;
    std::size_t m_start = 0;
    bool m_open = false;
};

// Builds a ticket byte list in order; nothing written is ever moved.
class TicketWriter
{
public:
    // `expectedBytes` sizes the list once, so a long ticket is not copied as it grows.
    explicit TicketWriter(std::size_t expectedBytes = 0);
    TicketWriter(const TicketWriter &) = delete;
    TicketWriter &operator=(const TicketWriter &) = delete;

    void command(std::span<const int> bytes);
    // `text` as it is, as a line.
    void line(QStringView text);
    // `character` `count` times, as a line.
    void rule(char16_t character, int count);
    void feed(int count = 1);
    // A line written piece by piece.
    TicketLine &beginLine();

    ByteList take();

private:
    void endLine();

    ByteList m_bytes;
    TicketLine m_line{m_bytes};
};

// The UTF-16 code units of `text` followed by LF. No folding.
ByteList ln(QStringView text);
// `character` repeated `count` times, as a line.
ByteList rule(char16_t character, int count);

} // namespace zorvi::tickets
