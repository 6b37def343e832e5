#include "ticket_expect.h"

#include "core/printer/printer_error.h"
#include "core/tickets/customer_ticket.h"

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;

namespace {

const QDateTime kNow(QDate(2026, 3, 5), QTime(19, 4), Qt::LocalTime);

void header(Expect &e, const QString &name)
{
    e.cmd({0x1B, 0x40, 0x1B, 0x61, 0x01, 0x1B, 0x21, 0x30}).line(name).cmd({0x1B, 0x21, 0x00});
}

void columnHeading(Expect &e)
{
    e.line(QString(48, u'-'));
    e.cmd({0x1B, 0x21, 0x08}).line(u"CANT  DESCRIPCION"_qs + sp(21) + u"IMPORTE"_qs).cmd({0x1B, 0x21, 0x00});
}

void totalsAndFooter(Expect &e, const QString &subtotal, const QString &total)
{
    e.line(QString(48, u'-'));
    e.cmd({0x1B, 0x61, 0x02}).line(u"SUBTOTAL:  $"_qs + subtotal);
    e.cmd({0x1B, 0x21, 0x30}).line(u"TOTAL: $"_qs + total + u" "_qs);
    e.cmd({0x1B, 0x21, 0x00}).lf();
    e.cmd({0x1B, 0x61, 0x01}).line(QString(32, u'*'));
    e.line(u"\u00A1GRACIAS POR TU VISITA!"_qs);
    e.line(u"Su preferencia es nuestra"_qs);
    e.line(u"mayor satisfacci\u00F3n."_qs);
    e.line(u" "_qs);
    e.line(u"\u00A1QUE TENGA UN EXCELENTE D\u00CDA!"_qs);
    e.line(u"VUELVA PRONTO"_qs);
    e.line(QString(32, u'*'));
    e.lf(5).cmd({0x1D, 0x56, 0x41, 0x00});
}

void expectTicket(const Json &order, const ByteList &expected)
{
    const ByteList actual = tickets::buildCustomerTicket(order, kNow);
    EXPECT_EQ(readable(actual), readable(expected));
    EXPECT_EQ(actual, expected);
}

} // namespace

TEST(CustomerTicket, OrdersWithoutDataPrintEveryDefault)
{
    struct Row {
        const char *order;
        QString name;
        QString phoneLine;
    };
    const Row rows[] = {
        // A location without any address part prints no address line.
        {"{}", u"ZORVI POS"_qs, {}},
        // A locationId that describes a location stands in for a missing one.
        {R"({"locationId": {"name": "Caf\u00e9 Sol", "phone": "33 1"}})", u"CAFE SOL"_qs, u"Tel: 33 1"_qs},
        {R"({"location": null, "locationId": {"name": "Caf\u00e9 Sol", "phone": "33 1"}})", u"CAFE SOL"_qs, u"Tel: 33 1"_qs},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.order);
        Expect e;
        header(e, row.name);
        if (!row.phoneLine.isEmpty())
            e.line(row.phoneLine);
        e.line(QString(48, u'='));
        e.cmd({0x1B, 0x21, 0x08}).line(u"ORDEN: 001"_qs);
        e.cmd({0x1B, 0x61, 0x00}).line(u"FECHA: 05/03/2026  07:04 PM"_qs);
        e.line(u"MESA:  Para llevar"_qs).line(u"MESERO: "_qs).line(u"PAGO:  EFECTIVO"_qs);
        columnHeading(e);
        totalsAndFooter(e, u"0.00"_qs, u"0.00"_qs);
        expectTicket(Json::parse(row.order), e.bytes);
    }
}

TEST(CustomerTicket, FullOrderWithExtrasObservationsCutsAndSeveralPersons)
{
    ScopedTimeZone zone("America/Mexico_City");
    const Json order = Json::parse(R"({
      "location": {"name": "Café Sol", "legalName": "Cafetería Sol S.A. de C.V.", "rfc": "CSO010101ABC",
                   "address": {"street": "Av. Juárez 5", "suburb": "Centro", "city": "CDMX", "state": "CDMX", "zipCode": 6000},
                   "phone": "55-1234\u001b"},
      "createdAt": "2026-03-05T01:04:00Z",
      "createdBy": {"name": "José", "lastname": "Peña "},
      "table": {"name": "Terraza 2"},
      "unique": 1234,
      "paymentMethod": "Crédito",
      "persons": [
        {"items": [{"quantity": 2, "price": 2500, "name": "Taco al pastor",
                    "extras": [{"name": "Queso", "price": 1000}, {"name": "Salsa"}],
                    "customExtras": [{"name": "Guacamole con totopos y crema de la casa", "price": 150}],
                    "observations": "Sin cebolla, por favor; la salsa aparte y bien caliente ¡gracias!"}]},
        {"items": [{"name": "Agua de Jamaica", "portion": {"size": "Grande", "type": "Vaso"}, "price": 3550,
                    "customExtras": [{"name": "Limón", "price": 12.5}]},
                   {"quantity": 3, "price": 0, "name": "Tortillas de maíz hechas a mano en comal"}]}
      ],
      "subtotal": 8935,
      "totalPrice": 10000.5
    })");

    Expect e;
    header(e, u"CAFE SOL"_qs);
    e.line(u"Cafeteria Sol S.A. de C.V."_qs);
    e.line(u"RFC: CSO010101ABC"_qs);
    e.line(u"Av. Juarez 5, Centro, CDMX, CDMX, 6000"_qs);
    e.line(u"Tel: 55-1234"_qs);
    e.line(QString(48, u'='));
    e.cmd({0x1B, 0x21, 0x08}).line(u"ORDEN: 1234"_qs);
    e.cmd({0x1B, 0x61, 0x00}).line(u"FECHA: 04/03/2026  07:04 PM"_qs);
    e.line(u"MESA:  Terraza 2"_qs).line(u"MESERO: Jose Pena"_qs).line(u"PAGO:  Cr\u00E9dito"_qs);
    columnHeading(e);
    e.line(u"2    Taco al pastor"_qs + sp(19) + u"    $50.00"_qs);
    e.line(u"  (2 x $25.00)"_qs);
    e.line(u"  > Queso"_qs + sp(29) + u"    $20.00"_qs);
    e.line(u"      (2 x $10.00)"_qs);
    e.line(u"  > Salsa"_qs + sp(29) + sp(10));
    e.line(u"  > Guacamole con totopos y crema .."_qs + sp(2) + u"     $3.00"_qs);
    e.line(u"      (2 x $1.50)"_qs);
    e.line(u"  * Sin cebolla, por favor; la salsa aparte y bi"_qs);
    e.line(u"1    Agua de Jamaica (GrandeVaso)"_qs + sp(5) + u"    $35.50"_qs);
    e.line(u"  > Limon"_qs + sp(29) + u"     $0.13"_qs);
    e.line(u"3    Tortillas de maiz hechas a man.."_qs + sp(1) + u"     $0.00"_qs);
    totalsAndFooter(e, u"89.35"_qs, u"100.00"_qs);
    expectTicket(order, e.bytes);
}

TEST(CustomerTicket, MissingAndOddFieldsTakeTheirDefaults)
{
    // A bare location identifier describes no location; an unreadable date prints now.
    const Json order = Json::parse(R"({
      "locationId": "64f0c2aa", "table": null, "createdBy": {"name": "  "}, "unique": "A-7",
      "paymentMethod": "Tarjeta \ud83d\udcb3", "createdAt": 12345, "subtotal": null,
      "persons": [{"items": [{"quantity": 123456, "price": 100, "name": "Ñoquis", "portion": " 12 oz ",
                              "observations": "\ud83d\ude00"}]},
                  {}]
    })");

    Expect e;
    header(e, u"ZORVI POS"_qs);
    e.line(QString(48, u'='));
    e.cmd({0x1B, 0x21, 0x08}).line(u"ORDEN: A-7"_qs);
    e.cmd({0x1B, 0x61, 0x00}).line(u"FECHA: 05/03/2026  07:04 PM"_qs);
    e.line(u"MESA:  Para llevar"_qs).line(u"MESERO: "_qs).line(u"PAGO:  Tarjeta \xD83D\xDCB3"_qs);
    columnHeading(e);
    // The quantity and amount columns grow instead of being cut.
    e.line(u"123456Noquis (12 oz)"_qs + sp(19) + u"$123456.00"_qs);
    e.line(u"  (123456 x $1.00)"_qs);
    e.line(u"  * "_qs);
    totalsAndFooter(e, u"0.00"_qs, u"0.00"_qs);
    expectTicket(order, e.bytes);
}

TEST(CustomerTicket, FieldsOfTheWrongKindRejectTheOrder)
{
    const char *rejected[] = {
        R"([])",
        R"({"location": "64f0c2aa"})",
        R"({"location": {"address": "Calle 1"}})",
        R"({"createdBy": "Ana"})",
        R"({"table": "Mesa 1"})",
        R"({"persons": {}})",
        R"({"persons": ["Ana"]})",
        R"({"persons": [{"items": {}}]})",
        R"({"persons": [{"items": ["Taco"]}]})",
        R"({"persons": [{"items": [{"quantity": "2"}]}]})",
        R"({"persons": [{"items": [{"quantity": 2.0}]}]})",
        R"({"persons": [{"items": [{"quantity": 1.5}]}]})",
        R"({"persons": [{"items": [{"price": "25"}]}]})",
        R"({"persons": [{"items": [{"extras": {"name": "Queso"}}]}]})",
        R"({"persons": [{"items": [{"customExtras": ["Queso"]}]}]})",
        R"({"persons": [{"items": [{"extras": [{"price": true}]}]}]})",
        R"({"subtotal": "10"})",
        R"({"totalPrice": [1]})",
    };
    for (const char *text : rejected)
        EXPECT_THROW(tickets::buildCustomerTicket(Json::parse(text), kNow), ZorviError) << text;

    const char *accepted[] = {
        R"({"locationId": 42})",
        R"({"location": null, "locationId": {"name": "Cafe Sol"}})",
        R"({"persons": [{"items": [{"portion": 5, "observations": 7, "name": 3, "quantity": -1}]}]})",
    };
    for (const char *text : accepted)
        EXPECT_NO_THROW(tickets::buildCustomerTicket(Json::parse(text), kNow)) << text;
}
