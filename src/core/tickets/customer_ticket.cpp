#include "core/tickets/customer_ticket.h"

#include "core/escpos/commands.h"
#include "core/printer/printer_error.h"
#include "core/tickets/order_reading.h"
#include "core/tickets/ticket_encoding.h"

namespace zorvi::tickets {

namespace {

constexpr int kQuantityWidth = 5;
constexpr int kDescriptionWidth = 33;
constexpr int kDescriptionLimit = 32;
constexpr int kAmountWidth = 10;
constexpr int kExtraLabelWidth = 38;
constexpr int kExtraLabelLimit = 36;

QString money(double amount)
{
    return u'$' + toFixed2(amount);
}

void appendExtra(TicketWriter &out, const Json &extra, std::int64_t quantity)
{
    const QString label = cutWithMarker(QStringLiteral("  > ") + sanitize(textForm(member(extra, "name"), QStringLiteral("Extra"))),
                                        kExtraLabelLimit);
    const double unit = requireAmount(member(extra, "price"), "price");
    const QString amount = unit > 0 ? padLeft(money(unit * double(quantity)), kAmountWidth) : QString(kAmountWidth, u' ');
    out.line(padRight(label, kExtraLabelWidth) + amount);
    if (quantity > 1 && unit > 0)
        out.line(QStringLiteral("      (%1 x %2)").arg(quantity).arg(money(unit)));
}

void appendItem(TicketWriter &out, const Json &itemValue)
{
    const Json &item = requireObject(itemValue, "item");
    const std::int64_t quantity = requireQuantity(member(item, "quantity"));
    const QString description = itemDescription(item);
    const double unit = requireAmount(member(item, "price"), "price");

    out.line(padRight(QString::number(quantity), kQuantityWidth)
             + padRight(cutWithMarker(description, kDescriptionLimit), kDescriptionWidth)
             + padLeft(money(unit * double(quantity)), kAmountWidth));
    if (quantity > 1 && unit > 0)
        out.line(QStringLiteral("  (%1 x %2)").arg(quantity).arg(money(unit)));

    for (const char *key : {"extras", "customExtras"}) {
        for (const Json &extra : requireList(member(item, key), key))
            appendExtra(out, requireObject(extra, "extra"), quantity);
    }

    const QString observations = textForm(member(item, "observations"));
    if (!observations.isEmpty())
        out.line(cutPlain(QStringLiteral("  * ") + sanitize(observations), kPaperColumns));
}

} // namespace

ByteList buildCustomerTicket(const Json &order, const QDateTime &now)
{
    if (!order.is_object())
        throw ZorviError(QStringLiteral("order is not an object"));

    const Json &location = resolveLocation(order);
    const QString name = businessName(location);
    const QString legalName = sanitize(textForm(member(location, "legalName")));
    const QString rfc = sanitize(textForm(member(location, "rfc")));
    const Json &address = requireObject(member(location, "address"), "address");
    QStringList addressParts;
    bool hasAddress = false;
    for (const char *key : {"street", "suburb", "city", "state", "zipCode"}) {
        addressParts << textForm(member(address, key));
        hasAddress = hasAddress || !addressParts.last().isEmpty();
    }
    const QString phone = textForm(member(location, "phone"));
    const QString date = ticketDateText(member(order, "createdAt"), kCustomerDatePattern, now);
    const QString waiter = waiterName(requireObject(member(order, "createdBy"), "createdBy"));
    const QString table = tableName(requireObject(member(order, "table"), "table"));
    const QString number = textForm(member(order, "unique"), QStringLiteral("001"));
    const QString payment = textForm(member(order, "paymentMethod"), QStringLiteral("EFECTIVO"));
    const Json &persons = requireList(member(order, "persons"), "persons");
    const double subtotal = requireAmount(member(order, "subtotal"), "subtotal");
    const double total = requireAmount(member(order, "totalPrice"), "totalPrice");

    TicketWriter out;
    out.command(escpos::kInitialize);
    out.command(escpos::kAlignCenter);
    out.command(escpos::kModeDoubleSize);
    out.line(name);
    out.command(escpos::kModeNormal);
    if (!legalName.isEmpty())
        out.line(legalName);
    if (!rfc.isEmpty())
        out.line(QStringLiteral("RFC: ") + rfc);
    // A location that gives no address at all would otherwise print a line of bare commas.
    if (hasAddress)
        out.line(sanitize(addressParts.join(QStringLiteral(", "))));
    if (!phone.isEmpty())
        out.line(QStringLiteral("Tel: ") + stripControlCodeUnits(phone));
    out.rule(u'=', kPaperColumns);
    out.command(escpos::kModeEmphasized);
    out.line(QStringLiteral("ORDEN: ") + stripControlCodeUnits(number));
    out.command(escpos::kAlignLeft);
    out.line(QStringLiteral("FECHA: ") + date);
    out.line(QStringLiteral("MESA:  ") + table);
    out.line(QStringLiteral("MESERO: ") + waiter);
    out.line(QStringLiteral("PAGO:  ") + stripControlCodeUnits(payment));
    out.rule(u'-', kPaperColumns);
    out.command(escpos::kModeEmphasized);
    out.line(padRight(QStringLiteral("CANT  DESCRIPCION"), 38) + QStringLiteral("IMPORTE"));
    out.command(escpos::kModeNormal);

    for (const Json &personValue : persons) {
        const Json &person = requireObject(personValue, "person");
        for (const Json &item : requireList(member(person, "items"), "items"))
            appendItem(out, item);
    }

    out.rule(u'-', kPaperColumns);
    out.command(escpos::kAlignRight);
    out.line(QStringLiteral("SUBTOTAL:  ") + money(subtotal));
    out.command(escpos::kModeDoubleSize);
    out.line(QStringLiteral("TOTAL: ") + money(total) + u' ');
    out.command(escpos::kModeNormal);
    out.feed();

    // Fixed texts in Latin-1: each character is one byte of the printer's table.
    out.command(escpos::kAlignCenter);
    out.rule(u'*', 32);
    out.line(QStringLiteral("¡GRACIAS POR TU VISITA!"));
    out.line(QStringLiteral("Su preferencia es nuestra"));
    out.line(QStringLiteral("mayor satisfacción."));
    out.line(QStringLiteral(" "));
    out.line(QStringLiteral("¡QUE TENGA UN EXCELENTE DÍA!"));
    out.line(QStringLiteral("VUELVA PRONTO"));
    out.rule(u'*', 32);
    out.feed(5);
    out.command(escpos::kCutFull);
    return out.take();
}

} // namespace zorvi::tickets
