#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QString>

// The date line of the tickets: when the order was created, in the machine's local time.
namespace zorvi::tickets {

class TicketLine;

// Date patterns of the customer ticket (two spaces after the year) and of the kitchen ticket.
inline constexpr const char16_t *kCustomerDatePattern = u"dd/MM/yyyy  hh:mm a";
inline constexpr const char16_t *kKitchenDatePattern = u"dd/MM/yyyy hh:mm a";

// The instant of an ISO 8601 date or date-time (T or space before the time, optional seconds and
// fraction, optional Z or numeric offset): in local time when it carries no Z or offset. Invalid
// when the value is no such text or names no real date or time.
QDateTime parseIsoDateTime(const Json &value);

// A date and time to the minute, as the ticket prints it.
struct TicketTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
};

// `createdAt` in local time, or `now` in local time when it is missing or unreadable.
TicketTime ticketTime(const Json &createdAt, const QDateTime &now);

// Formats with the CLDR letters dd, MM, yyyy, hh, mm and a (en_US: AM/PM); other characters are copied.
QString formatTicketDate(const TicketTime &time, QStringView pattern);
TicketLine &writeTicketDate(TicketLine &line, const TicketTime &time, QStringView pattern);

// The date line's text: `createdAt` in local time, or `now` when it is missing or unreadable.
QString ticketDateText(const Json &createdAt, QStringView pattern, const QDateTime &now);

} // namespace zorvi::tickets
