/*
 * Builds the customer receipt for one order as ESC/POS bytes through a TicketWriter.
 * buildCustomerTicket checks the header fields it reads before writing anything. Item fields are
 * checked row by row, but the bytes leave only through the list returned at the end, so a
 * ZorviError thrown anywhere yields no ticket. The layout runs business header, order details,
 * column heading, one row per item with its unit price, extras and observations, then totals and a
 * fixed footer. Alignment and print mode are printer state switched by commands between lines, so
 * the order of those commands decides how each line looks.
 */
#include "core/tickets/customer_ticket.h"

#include "core/escpos/commands.h"
#include "core/printer/printer_error.h"
#include "core/tickets/order_reading.h"
#include "core/tickets/ticket_dates.h"
#include "core/tickets/ticket_writer.h"

#include <iterator>

namespace zorvi::tickets {

namespace {

// An item row is 5 + 33 + 10 = 48 columns and an extra row is 38 + 10 = 48. The heading puts
// "IMPORTE" at column 38, where the amount field of both rows starts.
constexpr int kQuantityWidth = 5;
constexpr int kDescriptionWidth = 33;
// Each limit sits below its width, so a cut text still leaves a space before the padded amount.
constexpr int kDescriptionLimit = 32;
constexpr int kAmountWidth = 10;
constexpr int kExtraLabelWidth = 38;
constexpr int kExtraLabelLimit = 36;
constexpr int kAmountHeadingColumn = 38;
constexpr int kFooterRuleLength = 32;
constexpr int kFooterFeed = 5;

constexpr QStringView kRfcLabel = u"RFC: ";
constexpr QStringView kPhoneLabel = u"Tel: ";
constexpr QStringView kAddressSeparator = u", ";
constexpr QStringView kOrderLabel = u"ORDEN: ";
constexpr QStringView kDateLabel = u"FECHA: ";
constexpr QStringView kTableLabel = u"MESA:  ";
constexpr QStringView kWaiterLabel = u"MESERO: ";
constexpr QStringView kPaymentLabel = u"PAGO:  ";
constexpr QStringView kDescriptionHeading = u"CANT  DESCRIPCION";
constexpr QStringView kAmountHeading = u"IMPORTE";
constexpr QStringView kExtraPrefix = u"  > ";
constexpr QStringView kObservationPrefix = u"  * ";
constexpr QStringView kItemUnitPriceIndent = u"  ";
constexpr QStringView kExtraUnitPriceIndent = u"      ";
constexpr QStringView kSubtotalLabel = u"SUBTOTAL:  ";
constexpr QStringView kTotalLabel = u"TOTAL: ";
constexpr QStringView kDefaultOrderNumber = u"001";
constexpr QStringView kDefaultPayment = u"EFECTIVO";
// In Latin-1: each character is one byte of the printer's table.
constexpr QStringView kFooter[] = {
    u"¡GRACIAS POR TU VISITA!",
    u"Su preferencia es nuestra",
    u"mayor satisfacción.",
    u" ",
    u"¡QUE TENGA UN EXCELENTE DÍA!",
    u"VUELVA PRONTO",
};

// This order is the order on the ticket, joined by ", ".
constexpr const char *kAddressParts[] = {"street", "suburb", "city", "state", "zipCode"};

// "(2 x $25.00)" under a row whose quantity is above one.
void writeUnitPrice(TicketWriter &out, QStringView indent, std::int64_t quantity, double unit)
{
    out.beginLine().text(indent).text(u"(").number(quantity).text(u" x ").amount(unit).text(u")");
}

void writeExtra(TicketWriter &out, const Json &extra, std::int64_t quantity)
{
    // The price is required even for an extra that will print no amount.
    const double unit = requireAmount(member(extra, "price"), "price");
    TicketLine &line = out.beginLine();
    line.text(kExtraPrefix)
        .folded(member(extra, "name"), kDefaultExtraName)
        .cutWithMarker(0, kExtraLabelLimit)
        .padTo(kExtraLabelWidth);
    // The extra's amount is its unit price times the item's quantity: an extra of 10 on 3 items
    // prints 30. A zero or negative price leaves the amount column blank, padded to the full row
    // width.
    if (unit > 0)
        line.amountRightAligned(unit * double(quantity), kAmountWidth);
    else
        line.padTo(kExtraLabelWidth + kAmountWidth);
    if (quantity > 1 && unit > 0)
        writeUnitPrice(out, kExtraUnitPriceIndent, quantity, unit);
}

void writeItem(TicketWriter &out, const Json &itemValue)
{
    const Json &item = requireObject(itemValue, "item");
    const std::int64_t quantity = requireQuantity(member(item, "quantity"));
    const double unit = requireAmount(member(item, "price"), "price");

    TicketLine &line = out.beginLine();
    line.number(quantity).padTo(kQuantityWidth);
    // Recorded after the quantity so the cut and padding are measured from where the description
    // actually starts.
    const int description = line.column();
    writeItemDescription(line, item)
        .cutWithMarker(description, kDescriptionLimit)
        .padTo(description + kDescriptionWidth)
        .amountRightAligned(unit * double(quantity), kAmountWidth);
    if (quantity > 1 && unit > 0)
        writeUnitPrice(out, kItemUnitPriceIndent, quantity, unit);

    // Extras follow the item's unit-price line, regular ones before custom ones.
    for (const char *key : {"extras", "customExtras"}) {
        for (const Json &extra : requireList(member(item, key), key))
            writeExtra(out, requireObject(extra, "extra"), quantity);
    }

    const Json &observations = member(item, "observations");
    if (hasText(observations))
        out.beginLine().text(kObservationPrefix).folded(observations).cutPlain(0, kPaperColumns);
}

// The header's address: its five parts joined, or no line when the location gives none of them.
void writeAddress(TicketWriter &out, const Json &address)
{
    bool hasAddress = false;
    for (const char *key : kAddressParts)
        hasAddress = hasAddress || hasText(member(address, key));
    if (!hasAddress)
        return;
    TicketLine &line = out.beginLine();
    // Once any part has text, all five are written with separators between them, including the
    // empty ones.
    for (std::size_t part = 0; part < std::size(kAddressParts); ++part) {
        if (part > 0)
            line.text(kAddressSeparator);
        line.folded(member(address, kAddressParts[part]));
    }
}

// Room for the whole ticket at once: the header and footer, and a few lines for each item.
std::size_t expectedBytes(const Json &persons)
{
    std::size_t items = 0;
    for (const Json &person : persons) {
        const Json &list = member(person, "items");
        // A non-array "items" counts as none here; requireList rejects it later, while the rows
        // are written.
        items += list.is_array() ? list.size() : 0;
    }
    // A capacity hint only: 3 items reserve 768 + 384 = 1152 bytes.
    return 768 + 128 * items;
}

} // namespace

ByteList buildCustomerTicket(const Json &order, const QDateTime &now)
{
    if (!order.is_object())
        throw ZorviError(QStringLiteral("order is not an object"));

    const Json &location = resolveLocation(order);
    const Json &address = requireObject(member(location, "address"), "address");
    // Falls back to `now` when createdAt is missing or unreadable.
    const TicketTime date = ticketTime(member(order, "createdAt"), now);
    const Json &createdBy = requireObject(member(order, "createdBy"), "createdBy");
    const Json &table = requireObject(member(order, "table"), "table");
    const Json &persons = requireList(member(order, "persons"), "persons");
    const double subtotal = requireAmount(member(order, "subtotal"), "subtotal");
    const double total = requireAmount(member(order, "totalPrice"), "totalPrice");
    const Json &phone = member(location, "phone");

    TicketWriter out(expectedBytes(persons));
    // Resets the printer first, so no mode left over from an earlier job carries into this ticket.
    out.command(escpos::kInitialize);
    out.command(escpos::kAlignCenter);
    out.command(escpos::kModeDoubleSize);
    writeBusinessName(out.beginLine(), location);
    out.command(escpos::kModeNormal);
    out.beginLine().folded(member(location, "legalName")).omitIfEndsAt(0);
    // The column passed is where the value would start, the length of "RFC: ", so the check refers
    // to an RFC line with nothing after its label.
    out.beginLine().text(kRfcLabel).folded(member(location, "rfc")).omitIfEndsAt(int(kRfcLabel.size()));
    writeAddress(out, address);
    if (hasText(phone))
        out.beginLine().text(kPhoneLabel).verbatim(phone);
    out.rule(u'=', kPaperColumns);
    // Emphasis stays on through the order number, date, table, waiter, payment and the rule below,
    // until kModeNormal after the heading.
    out.command(escpos::kModeEmphasized);
    out.beginLine().text(kOrderLabel).verbatim(member(order, "unique"), kDefaultOrderNumber);
    // Switched only after the order number, so that line stays centred.
    out.command(escpos::kAlignLeft);
    writeTicketDate(out.beginLine().text(kDateLabel), date, kCustomerDatePattern);
    writeTableName(out.beginLine().text(kTableLabel), table);
    writeWaiterName(out.beginLine().text(kWaiterLabel), createdBy);
    out.beginLine().text(kPaymentLabel).verbatim(member(order, "paymentMethod"), kDefaultPayment);
    out.rule(u'-', kPaperColumns);
    out.command(escpos::kModeEmphasized);
    out.beginLine().text(kDescriptionHeading).padTo(kAmountHeadingColumn).text(kAmountHeading);
    out.command(escpos::kModeNormal);

    // Items of all persons form one list, in person order and then item order, with no per-person
    // break.
    for (const Json &personValue : persons) {
        const Json &person = requireObject(personValue, "person");
        for (const Json &item : requireList(member(person, "items"), "items"))
            writeItem(out, item);
    }

    out.rule(u'-', kPaperColumns);
    // The subtotal and total are right-aligned, with the total in double size; normal mode is
    // restored before the footer.
    out.command(escpos::kAlignRight);
    out.beginLine().text(kSubtotalLabel).amount(subtotal);
    out.command(escpos::kModeDoubleSize);
    out.beginLine().text(kTotalLabel).amount(total).text(u" ");
    out.command(escpos::kModeNormal);
    out.feed();

    out.command(escpos::kAlignCenter);
    out.rule(u'*', kFooterRuleLength);
    for (const QStringView line : kFooter)
        out.line(line);
    out.rule(u'*', kFooterRuleLength);
    out.feed(kFooterFeed);
    // The full cut is the last command; take() hands over the whole buffer.
    out.command(escpos::kCutFull);
    return out.take();
}

} // namespace zorvi::tickets
