// The preview shows our own tickets as the paper would.
#include "preview/escpos_interpreter.h"
#include "preview/receipt_render.h"
#include "preview_test_support.h"

#include "core/tickets/customer_ticket.h"
#include "core/tickets/kitchen_ticket.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;

namespace {

// The kitchen ticket built from a print message is turned into printer bytes, interpreted and
// rendered as text lines, so the whole layout is compared line by line.
TEST(TicketPreview, KitchenTicketReadsAsTheKitchenSeesIt)
{
    const auto message = Json::parse(R"({
      "action": "printKdsTicket",
      "order": {"unique": "A-17", "table": {"name": "Terraza 2"}, "createdBy": {"name": "Ana", "lastname": "Ruiz"}},
      "items": [{"quantity": 2, "name": "Taco al pastor", "extras": [{"name": "Queso"}, "salsa"],
                 "observations": "Sin cebolla"},
                {"name": "Agua", "portion": {"size": "Grande"}}]})");
    // A fixed moment keeps the printed time stable; 13:04 prints in 12-hour form as 01:04 PM.
    const QDateTime now(QDate(2026, 3, 5), QTime(13, 4));

    const ReceiptDocument document = interpretEscPos(toRawBytes(tickets::buildKitchenTicket(message, now)));

    const QString rule48(48, u'-');
    // Titles are centred on 48 columns, rounding down. An item with no quantity prints as 1 with
    // its portion size in parentheses. Object extras get '+', while the plain-string extra yields
    // no line. Observations get '*'. Three blank feed lines come before the cut.
    EXPECT_EQ(renderReceiptTextLines(document),
              (QStringList{spaces(12) + "K D S   /   C O C I N A",
                           spaces(19) + "ZORVI POS",
                           QString(48, u'='),
                           spaces(18) + "ORDEN: A-17",
                           spaces(16) + "MESA: Terraza 2",
                           spaces(16) + "MESERO: Ana Ruiz",
                           spaces(11) + "FECHA: 05/03/2026 01:04 PM",
                           rule48,
                           "2   Taco al pastor",
                           "  + Queso",
                           "  * Sin cebolla",
                           rule48,
                           "1   Agua (Grande)",
                           rule48,
                           spaces(20) + "PREPARAR",
                           "", "", "",
                           kFullCut}));
    // No command in the built ticket is unknown to the interpreter, and the job does not end
    // partway through one.
    EXPECT_EQ(document.unknownCommands, 0);
    EXPECT_FALSE(document.endsInsideCommand);
    // Item rows are emphasised, their extras are not.
    ASSERT_GE(document.lines.size(), 10u);
    // Index 8 is the first item row, '2   Taco al pastor', and index 9 its extra; this relies on
    // one document line per rendered text line.
    EXPECT_TRUE(document.lines[8].cells.front().bold);
    EXPECT_FALSE(document.lines[9].cells.front().bold);
}

TEST(TicketPreview, CustomerTicketReadsAsTheGuestSeesIt)
{
    // Prices are in cents: 2500 prints as $25.00, and the total of 15660 as $156.60.
    const auto order = Json::parse(R"({
      "unique": "A-1024", "paymentMethod": "TARJETA", "table": {"name": "Terraza 4"},
      "createdBy": {"name": "Ana", "lastname": "Ruiz"},
      "location": {"name": "La Zorvi", "legalName": "Zorvi SA de CV", "rfc": "ZAL200101AB1", "phone": "33 1234 5678",
                   "address": {"street": "Av. Juarez 120", "suburb": "Centro", "city": "Guadalajara", "state": "Jal",
                               "zipCode": 44100}},
      "persons": [{"items": [
        {"quantity": 3, "name": "Tacos al pastor", "price": 2500, "extras": [{"name": "Queso", "price": 500}],
         "observations": "Sin cebolla"},
        {"name": "Agua", "portion": {"size": "Grande"}, "price": 4500}]}],
      "subtotal": 13500, "totalPrice": 15660})");
    const QDateTime now(QDate(2026, 3, 5), QTime(13, 4));

    const ReceiptDocument document = interpretEscPos(toRawBytes(tickets::buildCustomerTicket(order, now)));

    // Builds an item row with the description padded to the given width and the amount
    // right-aligned in 10 columns, so 38 + 10 fills the 48-column line.
    const auto row = [](const char *left, int width, const char *right) {
        return QString::fromUtf8(left).leftJustified(width) + QString::fromUtf8(right).rightJustified(10);
    };
    const QString stars(32, u'*');
    // Three tacos at $25.00 give $75.00, with the unit price shown below. The $5.00 extra is
    // multiplied by the same 3 to give $15.00. The water prints as 1 at $45.00. The 32 stars are
    // centred with (48 - 32) / 2 = 8 spaces, and five blank feed lines come before the cut.
    EXPECT_EQ(renderReceiptTextLines(document),
              (QStringList{spaces(16) + "L A   Z O R V I",
                           spaces(17) + "Zorvi SA de CV",
                           spaces(15) + "RFC: ZAL200101AB1",
                           "Av. Juarez 120, Centro, Guadalajara, Jal, 44100",
                           spaces(15) + "Tel: 33 1234 5678",
                           QString(48, u'='),
                           spaces(17) + "ORDEN: A-1024",
                           "FECHA: 05/03/2026  01:04 PM",
                           "MESA:  Terraza 4",
                           "MESERO: Ana Ruiz",
                           "PAGO:  TARJETA",
                           QString(48, u'-'),
                           QStringLiteral("CANT  DESCRIPCION").leftJustified(38) + "IMPORTE",
                           row("3    Tacos al pastor", 38, "$75.00"),
                           "  (3 x $25.00)",
                           row("  > Queso", 38, "$15.00"),
                           "      (3 x $5.00)",
                           "  * Sin cebolla",
                           row("1    Agua (Grande)", 38, "$45.00"),
                           QString(48, u'-'),
                           spaces(30) + "SUBTOTAL:  $135.00",
                           spaces(18) + "T O T A L :   $ 1 5 6 . 6 0",
                           "",
                           spaces(8) + stars,
                           spaces(12) + QString::fromUtf8("¡GRACIAS POR TU VISITA!"),
                           spaces(11) + "Su preferencia es nuestra",
                           spaces(14) + QString::fromUtf8("mayor satisfacción."),
                           "",
                           spaces(10) + QString::fromUtf8("¡QUE TENGA UN EXCELENTE DÍA!"),
                           spaces(17) + "VUELVA PRONTO",
                           spaces(8) + stars,
                           "", "", "", "", "",
                           kFullCut}));
    EXPECT_EQ(document.unknownCommands, 0);
    // From the order number to the column heading everything prints emphasised; items do not.
    EXPECT_TRUE(document.lines[6].cells.front().bold);
    EXPECT_TRUE(document.lines[12].cells.front().bold);
    EXPECT_FALSE(document.lines[13].cells.front().bold);
}

} // namespace
