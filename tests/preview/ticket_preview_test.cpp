// The preview shows our own tickets as the paper would.
#include "preview/escpos_interpreter.h"
#include "preview/receipt_render.h"
#include "preview_test_support.h"

#include "tickets/kitchen_ticket.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::test;

namespace {

QByteArray bytesOf(const ByteList &list)
{
    QByteArray bytes;
    for (int value : list)
        bytes += char(value & 0xFF);
    return bytes;
}

TEST(TicketPreview, KitchenTicketReadsAsTheKitchenSeesIt)
{
    const auto message = Json::parse(R"({
      "action": "printKdsTicket",
      "order": {"unique": "A-17", "table": {"name": "Terraza 2"}, "createdBy": {"name": "Ana", "lastname": "Ruiz"}},
      "items": [{"quantity": 2, "name": "Taco al pastor", "extras": [{"name": "Queso"}, "salsa"],
                 "observations": "Sin cebolla"},
                {"name": "Agua", "portion": {"size": "Grande"}}]})");
    const QDateTime now(QDate(2026, 3, 5), QTime(13, 4));

    const ReceiptDocument document = interpretEscPos(bytesOf(tickets::buildKitchenTicket(message, now)));

    const QString rule48(48, u'-');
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
    EXPECT_EQ(document.unknownCommands, 0);
    EXPECT_FALSE(document.endsInsideCommand);
    // Item rows are emphasised, their extras are not.
    ASSERT_GE(document.lines.size(), 10u);
    EXPECT_TRUE(document.lines[8].cells.front().bold);
    EXPECT_FALSE(document.lines[9].cells.front().bold);
}

} // namespace
