/*
 * Checks how order texts and values become ticket bytes. It covers folding accents and stripping
 * control code units, decoding arbitrary UTF-8 the way Qt does, building lines and rules, padding
 * and cutting columns, formatting amounts to two decimals, the text forms of JSON order values,
 * and date formatting across time zones with a fallback to an injected now. Lines are checked
 * through written(), which runs one TicketLine on a fresh TicketWriter and takes its bytes, so
 * each row is compared with ln() of the expected text. Date rows set the process time zone with
 * ScopedTimeZone, so local time in a pattern means the row's zone.
 */
#include "ticket_expect.h"

#include "core/tickets/ecma_number.h"
#include "core/tickets/order_reading.h"
#include "core/tickets/ticket_dates.h"
#include "core/tickets/ticket_text.h"
#include "core/tickets/ticket_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace zorvi;
using namespace zorvi::tickets;
using namespace zorvi::testing;

namespace {

// One line as the writer puts it into a ticket.
ByteList written(const std::function<void(TicketLine &)> &write)
{
    // A fresh writer for each call keeps the rows independent; take() returns everything that one
    // line wrote.
    TicketWriter writer;
    write(writer.beginLine());
    return writer.take();
}

} // namespace

TEST(TicketText, FoldingAndVerbatimStrippingTable)
{
    struct Row {
        QString input;
        QString sanitized;
        QString verbatim;
    };
    // sanitize folds accented Latin letters to plain ones and drops whatever it cannot fold.
    // stripControlCodeUnits keeps printable characters as they are and drops only code units whose
    // low byte would reach the printer as a control byte, together with the control characters
    // themselves.
    const Row rows[] = {
        {u"Piña Colada ¡Salud!"_qs, u"Pina Colada Salud!"_qs, u"Piña Colada ¡Salud!"_qs},
        {u"¿Qué tal?"_qs, u"Que tal?"_qs, u"¿Qué tal?"_qs},
        {u"JALAPEÑO"_qs, u"JALAPENO"_qs, u"JALAPEÑO"_qs},
        {u"ÁÉÍÓÚ áéíóú Ññ ¡¿"_qs, u"AEIOU aeiou Nn "_qs, u"ÁÉÍÓÚ áéíóú Ññ ¡¿"_qs},
        {u"Pingüino"_qs, u"Pingino"_qs, u"Pingüino"_qs},
        // The letters outside the folding table vanish; the é folds.
        {u"Crème brûlée"_qs, u"Crme brlee"_qs, u"Crème brûlée"_qs},
        // Decomposed accents keep their base letter; U+0301 and U+0303 would reach the printer as control bytes.
        {u"Cafe\u0301 n\u0303"_qs, u"Cafe n"_qs, u"Cafe n"_qs},
        // Emoji: both surrogate halves go when folding; verbatim only loses the half whose low byte is 0x00.
        {u"\U0001F600\U0001F32E"_qs, u""_qs, u"\xD83D\xD83C\xDF2E"_qs},
        // ě (U+011B) would reach the printer as ESC; Ā (U+0100) as NUL.
        {u"Sě\u0100x"_qs, u"Sx"_qs, u"Sx"_qs},
        {u"a\nb\tc\x1B" u"d\x7F" u"e\r"_qs, u"abcde"_qs, u"abcde"_qs},
        {u"Crédito €5"_qs, u"Credito 5"_qs, u"Crédito €5"_qs},
        {u""_qs, u""_qs, u""_qs},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(sanitize(row.input), row.sanitized) << row.input.toStdString();
        EXPECT_EQ(stripControlCodeUnits(row.input), row.verbatim) << row.input.toStdString();
        // An order text arrives as UTF-8 and goes into the line without a string in between.
        const Json text = row.input.toStdString();
        EXPECT_EQ(written([&](TicketLine &line) { line.folded(text); }), ln(row.sanitized)) << row.input.toStdString();
        EXPECT_EQ(written([&](TicketLine &line) { line.verbatim(text); }), ln(row.verbatim)) << row.input.toStdString();
    }
}

// Bytes that are no UTF-8, or that Qt decodes in a way of its own, print as Qt decodes them:
// a replacement character (U+FFFD) for what it cannot read, no byte order mark at the start.
TEST(TicketText, OrderTextsOfAnyBytesPrintAsQtDecodesThem)
{
    struct Row {
        std::string input;
        QString folded;
        QString verbatim;
    };
    // The folded and verbatim forms follow Qt's decoding. For example, in the first row the stray
    // continuation byte 0x80 becomes one U+FFFD, which verbatim keeps and folding drops.
    const Row rows[] = {
        {"a\x80" "b", u"ab"_qs, u"a\uFFFDb"_qs},
        {"Pi\xC3\xB1" "a\xC0\x80", u"Pina"_qs, u"Pi\u00F1a\uFFFD\uFFFD"_qs},
        {"5\xED\xA0\x80" "6", u"56"_qs, u"5\uFFFD\uFFFD\uFFFD6"_qs},
        {"x\xF4\x90\x80\x80", u"x"_qs, u"x\uFFFD\uFFFD\uFFFD\uFFFD"_qs},
        {"\xE2\x82" "b", u"b"_qs, u"\uFFFD\uFFFDb"_qs},
        {"\xEF\xBB\xBF" "Caf\xC3\xA9", u"Cafe"_qs, u"Caf\u00E9"_qs},
        {"a\xEF\xBB\xBF" "b", u"ab"_qs, u"a\uFEFFb"_qs},
        {"\xEF\xBF\xBE\xEF\xB7\x90", u""_qs, u"\uFFFE\uFDD0"_qs},
        {std::string("a\0b", 3), u"ab"_qs, u"ab"_qs},
    };
    for (const Row &row : rows) {
        const Json text = row.input;
        // The input is shown as spaced hex, because the raw bytes would not be readable in a
        // failure message.
        const std::string shown = QByteArray::fromStdString(row.input).toHex(' ').toStdString();
        EXPECT_EQ(written([&](TicketLine &line) { line.folded(text); }), ln(row.folded)) << shown;
        EXPECT_EQ(written([&](TicketLine &line) { line.verbatim(text); }), ln(row.verbatim)) << shown;
        // textForm returns the decoded string itself, neither folded nor stripped.
        EXPECT_EQ(textForm(text), QString::fromStdString(row.input)) << shown;
    }
}

TEST(TicketText, LinesKeepCodeUnitsAndTheTransportKeepsTheirLowByte)
{
    // ln keeps one entry per UTF-16 code unit, so € stays 0x20AC in the list; only toRawBytes
    // narrows each entry to its low byte, which gives 0xAC.
    EXPECT_EQ(ln(u"ABC"_qs), (ByteList{65, 66, 67, 10}));
    EXPECT_EQ(ln(QString()), ByteList{10});
    EXPECT_EQ(ln(u"é€"_qs), (ByteList{0xE9, 0x20AC, 10}));
    EXPECT_EQ(toRawBytes(ln(u"é€"_qs)), QByteArray("\xE9\xAC\n"));

    // rule(c, width) is width copies of c plus the line feed, so a width of 48 gives 49 entries.
    EXPECT_EQ(rule(u'=', 48).size(), 49u);
    EXPECT_EQ(rule(u'-', 48), ln(QString(48, u'-')));
    EXPECT_EQ(rule(u'*', 32).size(), 33u);
}

TEST(TicketText, ColumnsNeverCutAndCutsHaveExactLength)
{
    const QString text33 = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456"_qs;
    ASSERT_EQ(text33.size(), 33);
    struct Row {
        const char *what;
        std::function<void(TicketLine &)> write;
        QString expected;
    };
    // padTo and amountRightAligned only pad and never shorten, so text longer than its width
    // prints whole, and $5.00 gets five spaces to reach 10. cutWithMarker(0, 32) keeps 30
    // characters and adds two dots, so the cut is exactly 32 long; cutPlain keeps the first n
    // characters.
    const Row rows[] = {
        {"left-justified beyond its width", [](TicketLine &line) { line.text(u"12345678").padTo(5); }, u"12345678"_qs},
        {"right-justified beyond its width", [](TicketLine &line) { line.amountRightAligned(123456.5, 5); },
         u"$123456.50"_qs},
        {"right-justified", [](TicketLine &line) { line.amountRightAligned(5, 10); }, u"     $5.00"_qs},
        {"left-justified", [](TicketLine &line) { line.text(u"ab").padTo(4); }, u"ab  "_qs},
        {"cut with the marker", [&](TicketLine &line) { line.text(text33).cutWithMarker(0, 32); },
         u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123.."_qs},
        {"whole at the limit", [&](TicketLine &line) { line.text(text33.left(32)).cutWithMarker(0, 32); },
         text33.left(32)},
        {"cut plainly", [&](TicketLine &line) { line.text(text33).cutPlain(0, 20); }, text33.left(20)},
        {"short of the limit", [](TicketLine &line) { line.text(u"short").cutPlain(0, 48); }, u"short"_qs},
    };
    for (const Row &row : rows)
        EXPECT_EQ(written(row.write), ln(row.expected)) << row.what;
}

TEST(TicketAmounts, ToFixedTwoTable)
{
    // Rounding works on the exact stored double, so results differ from decimal intuition where
    // that value misses the tie. From 1e21 upward the value prints in exponent form instead of
    // fixed digits, and NaN and the infinities print as words.
    const std::pair<double, const char *> rows[] = {
        {0, "0.00"},
        {-0.0, "0.00"},
        {25, "25.00"},
        {0.5, "0.50"},
        {1234.5, "1234.50"},
        {0.125, "0.13"},     // an exact tie goes up
        {1.005, "1.00"},     // the double lies just below the tie
        {2.675, "2.67"},
        {0.005, "0.01"},     // the double lies just above
        {-0.005, "-0.01"},   // ties and rounding away from zero for negatives too
        {-0.001, "-0.00"},
        {-3.5, "-3.50"},
        {1.255, "1.25"},
        {8.345, "8.35"},
        {100.005, "100.00"},
        {999999999999999.9, "999999999999999.88"},
        {1e20, "100000000000000000000.00"},
        {5e-324, "0.00"},
        {1e21, "1e+21"},
        {-1e21, "-1e+21"},
        {1.5e300, "1.5e+300"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto &[value, expected] : rows)
        EXPECT_EQ(toFixed2(value), QString::fromLatin1(expected)) << value;
}

TEST(TicketAmounts, TextFormOfOrderValues)
{
    // Strings print as they are and integers without a decimal point. Floating values print in
    // their shortest form, keeping a .0 on whole numbers and switching to exponent form at very
    // large or very small magnitudes. Arrays print as compact JSON, and null gives the fallback
    // passed in.
    const std::pair<Json, const char *> rows[] = {
        {Json("Tarjeta"), "Tarjeta"},
        {Json(1234), "1234"},
        {Json(-7), "-7"},
        {Json(18446744073709551615ull), "18446744073709551615"},
        {Json(2.0), "2.0"},
        {Json(1.5), "1.5"},
        {Json(1e21), "1e+21"},
        {Json(1e-7), "1e-7"},
        {Json(0.000001), "0.000001"},
        {Json(123e-20), "1.23e-18"},
        {Json(true), "true"},
        {Json(false), "false"},
        {Json::array({1, "a"}), "[1,\"a\"]"},
        {Json(nullptr), "fallback"},
    };
    for (const auto &[value, expected] : rows)
        EXPECT_EQ(textForm(value, u"fallback"_qs), QString::fromUtf8(expected)) << value.dump();
}

TEST(TicketDates, IsoFormsTimeZonesAndFallbackTable)
{
    // Six hours behind UTC all year.
    const char *mexico = "America/Mexico_City";
    struct Row {
        const char *zone;
        Json createdAt;
        const char16_t *pattern;
        const char *expected;
    };
    // Times without an offset are read as local time in the row's zone; Z and explicit offsets are
    // converted to that zone. For example, 01:04:00.123456Z in Asia/Kolkata adds 5:30 to give
    // 06:34, and 01:04Z in Mexico City goes back six hours to 19:04 on the day before. Date-only
    // values print as midnight, seconds and fractions are dropped, and the kitchen pattern has one
    // space before the time where the customer pattern has two.
    const Row rows[] = {
        {mexico, "2026-03-05", kCustomerDatePattern, "05/03/2026  12:00 AM"},
        {mexico, "2026-03-05T19:04", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {mexico, "2026-03-05 19:04:00.000", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {mexico, "2026-03-05T12:00:59", kCustomerDatePattern, "05/03/2026  12:00 PM"},
        {mexico, "2026-03-05T01:04:00Z", kCustomerDatePattern, "04/03/2026  07:04 PM"},
        {"UTC", "2026-03-05T01:04:00Z", kCustomerDatePattern, "05/03/2026  01:04 AM"},
        {"Asia/Kolkata", "2026-03-05T01:04:00.123456Z", kCustomerDatePattern, "05/03/2026  06:34 AM"},
        {"UTC", "2026-03-05T12:00:00-06:00", kCustomerDatePattern, "05/03/2026  06:00 PM"},
        {mexico, "2026-03-05T12:00:00-06:00", kCustomerDatePattern, "05/03/2026  12:00 PM"},
        {"Asia/Kolkata", "2026-03-05T00:00:00+05:30", kCustomerDatePattern, "05/03/2026  12:00 AM"},
        {"Europe/Madrid", "2026-07-01T10:00:00Z", kCustomerDatePattern, "01/07/2026  12:00 PM"},
        {"Europe/Madrid", "2026-01-01T10:00:00Z", kCustomerDatePattern, "01/01/2026  11:00 AM"},
        {mexico, "2026-03-05T00:30", kKitchenDatePattern, "05/03/2026 12:30 AM"},
        // Everything unreadable prints the current local time (the injected now: 5 March 2026, 19:04 local).
        {mexico, Json(1772730240), kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {mexico, "yesterday", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {mexico, "2026-02-30", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {mexico, "2026-03-05T24:00", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {mexico, "2026-03-05T19:04:00+25:00", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {mexico, "", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {mexico, Json(nullptr), kKitchenDatePattern, "05/03/2026 07:04 PM"},
        {mexico, Json::object({{"date", "2026-01-01"}}), kKitchenDatePattern, "05/03/2026 07:04 PM"},
        // The reader's edges: offsets with and without minutes and colon, fractions of any length, a
        // final line feed; and the near misses, which print now.
        {"UTC", "2026-03-05T10:00+05", kCustomerDatePattern, "05/03/2026  05:00 AM"},
        {"UTC", "2026-03-05T10:00+0530", kCustomerDatePattern, "05/03/2026  04:30 AM"},
        {"UTC", "2026-03-05 10:00:00+05:30", kCustomerDatePattern, "05/03/2026  04:30 AM"},
        {"UTC", "2026-03-05T10:00-03", kCustomerDatePattern, "05/03/2026  01:00 PM"},
        {"UTC", "2026-03-05T10:00:00.5Z", kCustomerDatePattern, "05/03/2026  10:00 AM"},
        {"UTC", "2026-03-05T10:00:59,123456789Z", kCustomerDatePattern, "05/03/2026  10:00 AM"},
        {"UTC", "2026-03-05T23:59:59.999+00:00", kCustomerDatePattern, "05/03/2026  11:59 PM"},
        {"UTC", "2026-03-05T10:00\n", kCustomerDatePattern, "05/03/2026  10:00 AM"},
        {"UTC", "2024-02-29T12:00", kCustomerDatePattern, "29/02/2024  12:00 PM"},
        {"UTC", "1969-07-20T20:17Z", kCustomerDatePattern, "20/07/1969  08:17 PM"},
        {"UTC", "2040-01-01T00:00", kCustomerDatePattern, "01/01/2040  12:00 AM"},
        {"UTC", "2026-03-05T10:00\n\n", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {"UTC", "2026-03-05T10:00+05:3", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {"UTC", "2026-03-05T10:00+053", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {"UTC", "2026-03-05T10:00+05:3012", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {"UTC", "2026-03-05T10:00+24:00", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {"UTC", "2026-03-05T10:00+05:60", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {"UTC", "2026-03-05Z", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {"UTC", "2026-03-05T10:00:00.Z", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {"UTC", "2026-03-05T10:00.5", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {"UTC", "2026-03-05T10", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {"UTC", "2026-03-05t10:00", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {"UTC", "2026-3-05", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {"UTC", " 2026-03-05", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {"UTC", "0000-01-01", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {"UTC", "2026-02-29", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        // A local time that the change to daylight saving time skips prints now; one it repeats prints as written.
        {"America/New_York", "2026-03-08T02:30", kCustomerDatePattern, "05/03/2026  07:04 PM"},
        {"America/New_York", "2026-11-01T01:30", kCustomerDatePattern, "01/11/2026  01:30 AM"},
    };
    for (const Row &row : rows) {
        // The zone is set before now is built, so Qt::LocalTime means 19:04 in the row's own zone.
        ScopedTimeZone zone(row.zone);
        const QDateTime now(QDate(2026, 3, 5), QTime(19, 4), Qt::LocalTime);
        EXPECT_EQ(ticketDateText(row.createdAt, row.pattern, now), QString::fromLatin1(row.expected))
            << row.zone << " " << row.createdAt.dump();
    }
}

TEST(TicketDates, FallbackIsTheInjectedInstantInLocalTime)
{
    ScopedTimeZone zone("America/Mexico_City");
    // Now is given in UTC: 00:15 on 6 March minus six hours prints as 18:15 on 5 March, so the
    // fallback converts the instant to local time rather than reusing its clock reading.
    const QDateTime nowUtc(QDate(2026, 3, 6), QTime(0, 15), Qt::UTC);
    EXPECT_EQ(ticketDateText(Json(nullptr), kCustomerDatePattern, nowUtc), u"05/03/2026  06:15 PM"_qs);
}
