#include "ticket_expect.h"

#include "core/printer/printer_error.h"
#include "core/tickets/kitchen_ticket.h"

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;

namespace {

const QDateTime kNow(QDate(2026, 3, 5), QTime(19, 4), Qt::LocalTime);

void expectTicket(const Json &message, const ByteList &expected)
{
    const ByteList actual = tickets::buildKitchenTicket(message, kNow);
    EXPECT_EQ(readable(actual), readable(expected));
    EXPECT_EQ(actual, expected);
}

void ending(Expect &e)
{
    e.cmd({0x1B, 0x61, 0x01}).line(u"PREPARAR"_qs).lf(3).cmd({0x1D, 0x56, 0x41, 0x00});
}

} // namespace

TEST(KitchenTicket, MessageWithOnlyAnActionPrintsTheDefaults)
{
    Expect e;
    e.cmd({0x1B, 0x40, 0x1B, 0x61, 0x01, 0x1B, 0x21, 0x30}).line(u"KDS / COCINA"_qs);
    e.cmd({0x1B, 0x21, 0x08}).line(u"ZORVI POS"_qs).cmd({0x1B, 0x21, 0x00});
    e.line(QString(48, u'='));
    e.line(u"ORDEN: SIN FOLIO"_qs).line(u"MESA: Para llevar"_qs).line(u"FECHA: 05/03/2026 07:04 PM"_qs);
    e.line(QString(48, u'-')).cmd({0x1B, 0x61, 0x00});
    ending(e);
    expectTicket(Json{{"action", "printKdsTicket"}}, e.bytes);
}

TEST(KitchenTicket, ListedItemsWithExtrasAndVerbatimQuantities)
{
    const Json message = Json::parse(R"({
      "action": "printKdsTicket",
      "order": {"location": {"name": "Taquería Don Güero"}, "unique": "A\u00017", "table": {"name": "Barra"},
                "createdBy": {"name": "Luz", "lastname": "Ortíz"}, "createdAt": "2026-03-05 07:30:00.000",
                "persons": [{"items": [{"name": "Ignorado"}]}]},
      "items": [
        {"quantity": "2", "name": "Taco de Ñora", "portion": {"size": 12, "type": " pzas"},
         "extras": ["Salsa", {"name": "Queso"}, {"price": 5}], "customExtras": {"name": "X"},
         "observations": "Bien dorado ¡urgente! y con mucha salsa verde de la casa, gracias"},
        "not an object",
        {"quantity": 12345, "name": "Agua"},
        {"quantity": 1.5, "name": "Pollo", "customExtras": [{"name": "Sin piel"}], "observations": ""}
      ]
    })");

    Expect e;
    e.cmd({0x1B, 0x40, 0x1B, 0x61, 0x01, 0x1B, 0x21, 0x30}).line(u"KDS / COCINA"_qs);
    e.cmd({0x1B, 0x21, 0x08}).line(u"TAQUERIA DON GERO"_qs).cmd({0x1B, 0x21, 0x00});
    e.line(QString(48, u'='));
    e.line(u"ORDEN: A7"_qs).line(u"MESA: Barra"_qs).line(u"MESERO: Luz Ortiz"_qs).line(u"FECHA: 05/03/2026 07:30 AM"_qs);
    e.line(QString(48, u'-')).cmd({0x1B, 0x61, 0x00});

    e.cmd({0x1B, 0x21, 0x08}).line(u"2   Taco de Nora (12 pzas)"_qs).cmd({0x1B, 0x21, 0x00});
    e.line(u"  + Queso"_qs).line(u"  + Extra"_qs);
    // Observations on the kitchen ticket are not cut.
    e.line(u"  * Bien dorado urgente! y con mucha salsa verde de la casa, gracias"_qs);
    e.line(QString(48, u'-'));
    e.cmd({0x1B, 0x21, 0x08}).line(u"12345Agua"_qs).cmd({0x1B, 0x21, 0x00}).line(QString(48, u'-'));
    e.cmd({0x1B, 0x21, 0x08}).line(u"1.5 Pollo"_qs).cmd({0x1B, 0x21, 0x00});
    e.line(u"  + Sin piel"_qs).line(QString(48, u'-'));
    ending(e);
    expectTicket(message, e.bytes);
}

TEST(KitchenTicket, ItemSelectionTable)
{
    struct Row {
        const char *message;
        QStringList names;
    };
    const Row rows[] = {
        {R"({"items": [{"name": "A"}, {"name": "B"}], "order": {"persons": [{"items": [{"name": "P"}]}]}})", {"A", "B"}},
        {R"({"items": ["a", "b"], "order": {"persons": [{"items": [{"name": "P"}]}]}})", {}},
        // An empty list is the kitchen's list all the same: nothing to prepare, no person's items.
        {R"({"items": [], "order": {"persons": [{"items": [{"name": "P"}]}]}, "persons": [{"items": [{"name": "M"}]}]})", {}},
        {R"({"item": {"name": "Flan"}, "order": {"persons": [{"items": [{"name": "P"}]}]}})", {"Flan"}},
        {R"({"items": "x", "item": {"name": "Flan"}})", {"Flan"}},
        {R"({"item": "Flan", "persons": [{"items": [{"name": "P"}]}]})", {"P"}},
        {R"({"order": {"persons": [{"items": [{"name": "A"}, "x"]}, "junk", {"items": "no"}, {"items": [{"name": "B"}]}]},
             "persons": [{"items": [{"name": "M"}]}]})", {"A", "B"}},
        {R"({"order": {"persons": {"items": [{"name": "A"}]}}})", {}},
    };
    for (const Row &row : rows) {
        const Json message = Json::parse(row.message);
        QStringList names;
        for (const Json &item : tickets::extractKitchenItems(message, tickets::extractOrderPayload(message)))
            names << QString::fromStdString(item.value("name", ""));
        EXPECT_EQ(names, row.names) << row.message;
    }
}

TEST(KitchenTicket, OnlyHeaderFieldsOfTheWrongKindRejectTheMessage)
{
    const char *rejected[] = {
        R"([])",
        R"({"order": {"location": "64f0c2aa"}})",
        R"({"location": 7})",
        R"({"table": "Barra"})",
        R"({"order": {"createdBy": 5}})",
    };
    for (const char *text : rejected)
        EXPECT_THROW(tickets::buildKitchenTicket(Json::parse(text), kNow), ZorviError) << text;

    const char *accepted[] = {
        R"({"locationId": "64f0c2aa"})",
        R"({"order": {"locationId": 42, "persons": "none"}})",
        R"({"items": [{"extras": {"name": "Queso"}, "customExtras": "x", "quantity": {"n": 2}, "price": "free"}]})",
        R"({"order": {"address": "x", "paymentMethod": [], "subtotal": "?"}})",
    };
    for (const char *text : accepted)
        EXPECT_NO_THROW(tickets::buildKitchenTicket(Json::parse(text), kNow)) << text;
}

TEST(KitchenTicket, StatusFilterReadsOnlyTheMessageTopLevel)
{
    const std::pair<const char *, std::optional<QString>> rows[] = {
        {R"({})", std::nullopt},
        {R"({"status": null})", std::nullopt},
        {R"({"status": "accepted"})", std::nullopt},
        {R"({"status": "Accepted"})", std::nullopt},
        {R"({"status": "ACCEPTED"})", std::nullopt},
        {R"({"order": {"status": "pending"}})", std::nullopt},
        {R"({"status": "pending", "order": {"status": "accepted"}})", u"pending"_qs},
        {R"({"status": "Rejected"})", u"rejected"_qs},
        {R"({"status": " accepted"})", u" accepted"_qs},
        {R"({"status": 5})", u"5"_qs},
    };
    for (const auto &[text, expected] : rows)
        EXPECT_EQ(tickets::ignoredKitchenStatus(Json::parse(text)), expected) << text;
}
