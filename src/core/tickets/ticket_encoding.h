#pragma once

#include "core/json/json.h"
#include "core/printer/byte_list.h"

#include <QDateTime>
#include <QString>

#include <span>

// Shared vocabulary of the rendered tickets: the text folding for the printer's ASCII table, the
// 48-column layout helpers, amounts and dates.
namespace zorvi::tickets {

inline constexpr int kPaperColumns = 48;

// Date patterns of the customer ticket (two spaces after the year) and of the kitchen ticket.
inline constexpr const char16_t *kCustomerDatePattern = u"dd/MM/yyyy  hh:mm a";
inline constexpr const char16_t *kKitchenDatePattern = u"dd/MM/yyyy hh:mm a";

// Folds Spanish accents to ASCII, drops "¡" and "¿", then drops every code unit outside 0x20-0x7E.
QString sanitize(const QString &text);

// For order texts printed as they are: drops each code unit that would reach the printer as a
// control byte (low eight bits 0x00-0x1F or 0x7F). Everything else is kept.
QString stripControlCodeUnits(const QString &text);

// The UTF-16 code units of `text` followed by LF. No folding.
ByteList ln(const QString &text);

// `character` repeated `count` times, as a line.
ByteList rule(QChar character, int count);

// Fills with spaces on the right (padRight) or left (padLeft) up to `width`; never cuts.
QString padRight(const QString &text, int width);
QString padLeft(const QString &text, int width);

// A text longer than `limit` becomes its first limit-2 code units and "..".
QString cutWithMarker(const QString &text, int limit);
// A text longer than `limit` becomes its first `limit` code units.
QString cutPlain(const QString &text, int limit);

// ECMAScript Number.prototype.toString for a double.
QString numberToString(double value);
// ECMAScript Number.prototype.toFixed(2): exact binary value, ties away from zero.
QString toFixed2(double value);

// The text a ticket prints for an order value: texts as they are, integers in decimal,
// floating-point numbers as ECMAScript writes them with ".0" added when they would read as
// an integer, booleans as words, lists and objects as compact JSON. Null and absent give `fallback`.
QString textForm(const Json &value, const QString &fallback = QString());

// Reads an ISO 8601 date or date-time (T or space before the time, optional seconds and
// fraction, optional Z or numeric offset). Invalid when the value is no such text.
QDateTime parseIsoDateTime(const Json &value);

// Formats with the CLDR letters dd, MM, yyyy, hh, mm and a (en_US: AM/PM); other characters are copied.
QString formatTicketDate(const QDateTime &local, QStringView pattern);

// The date line's text: `createdAt` in local time, or `now` when it is missing or unreadable.
QString ticketDateText(const Json &createdAt, QStringView pattern, const QDateTime &now);

// Builds a ticket byte list in order; nothing is ever inserted or removed.
class TicketWriter
{
public:
    void command(std::span<const int> bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    void line(const QString &text);
    void feed(int count = 1);
    void rule(QChar character, int count) { line(QString(count, character)); }

    const ByteList &bytes() const { return m_bytes; }
    ByteList take() { return std::move(m_bytes); }

private:
    ByteList m_bytes;
};

} // namespace zorvi::tickets
