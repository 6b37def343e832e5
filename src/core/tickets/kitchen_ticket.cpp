/*
 * Turns a bridge message into a kitchen ticket as ESC/POS bytes, and offers the same reading of
 * its order and items to callers that want copies. orderOf and kitchenItemsOf return references
 * and pointers into the message, so buildKitchenTicket reads the order without copying it, while
 * extractOrderPayload and extractKitchenItems copy what those two pick. The builder resolves every
 * header object first, any of which may throw, and only then writes bytes: the header, one block
 * per item through writeItem, and a closing line, feed and cut. ignoredKitchenStatus is a separate
 * check of whether a message is printed at all.
 */
#include "core/tickets/kitchen_ticket.h"

#include "core/escpos/commands.h"
#include "core/printer/printer_error.h"
#include "core/tickets/order_reading.h"
#include "core/tickets/ticket_dates.h"
#include "core/tickets/ticket_writer.h"

namespace zorvi::tickets {

namespace {

// Width the quantity is padded to, so that item descriptions start at the same column.
constexpr int kQuantityWidth = 4;
constexpr int kFinalFeed = 3;

constexpr QStringView kHeading = u"KDS / COCINA";
constexpr QStringView kOrderLabel = u"ORDEN: ";
constexpr QStringView kTableLabel = u"MESA: ";
constexpr QStringView kWaiterLabel = u"MESERO: ";
constexpr QStringView kDateLabel = u"FECHA: ";
constexpr QStringView kExtraPrefix = u"  + ";
constexpr QStringView kObservationPrefix = u"  * ";
constexpr QStringView kClosingLine = u"PREPARAR";
constexpr QStringView kDefaultOrderNumber = u"SIN FOLIO";
constexpr QStringView kDefaultQuantity = u"1";

// A value that is not a list adds nothing, and entries that are not objects are dropped rather
// than rejected. The pointers are valid only while `list` lives.
void appendObjectEntries(std::vector<const Json *> &into, const Json &list)
{
    if (!list.is_array())
        return;
    for (const Json &entry : list)
        if (entry.is_object())
            into.push_back(&entry);
}

// The order and the items as extractOrderPayload and extractKitchenItems find them, without
// copying them: the builder only reads them, and copying a large order costs more than the ticket.
const Json &orderOf(const Json &message)
{
    const Json &order = member(message, "order");
    return order.is_object() ? order : message;
}

// The first form present wins, even when it is empty: an empty `items` list gives no items and
// does not fall back to `item` or to the persons. An `items` that is not a list does fall through.
std::vector<const Json *> kitchenItemsOf(const Json &message, const Json &order)
{
    std::vector<const Json *> items;
    const Json &listed = member(message, "items");
    if (listed.is_array()) {
        appendObjectEntries(items, listed);
        return items;
    }
    const Json &single = member(message, "item");
    if (single.is_object()) {
        items.push_back(&single);
        return items;
    }
    // `order` may be the message itself when it has no `order` object, so persons are then read
    // from the top level.
    const Json &persons = member(order, "persons");
    if (persons.is_array()) {
        for (const Json &person : persons)
            if (person.is_object())
                appendObjectEntries(items, member(person, "items"));
    }
    return items;
}

// The quantity and description are written in emphasized mode, while extras and observations are
// written in normal mode. Every item ends with a dash rule across the paper.
void writeItem(TicketWriter &out, const Json &item)
{
    out.command(escpos::kModeEmphasized);
    TicketLine &line = out.beginLine();
    // A missing quantity prints as 1. Unlike requireQuantity, nothing here checks the value's
    // kind.
    line.verbatim(member(item, "quantity"), kDefaultQuantity).padTo(kQuantityWidth);
    writeItemDescription(line, item);
    out.command(escpos::kModeNormal);
    // Both lists print in this order, `extras` first. A key that is not a list is skipped, and an
    // extra without a name prints kDefaultExtraName.
    for (const char *key : {"extras", "customExtras"}) {
        const Json &extras = member(item, key);
        if (!extras.is_array())
            continue;
        for (const Json &extra : extras) {
            if (extra.is_object())
                out.beginLine().text(kExtraPrefix).folded(member(extra, "name"), kDefaultExtraName);
        }
    }
    const Json &observations = member(item, "observations");
    // An absent or empty observation leaves out the line. A number or an object prints in its text
    // form.
    if (hasText(observations))
        out.beginLine().text(kObservationPrefix).folded(observations);
    out.rule(u'-', kPaperColumns);
}

} // namespace

Json extractOrderPayload(const Json &message)
{
    return orderOf(message);
}

// Copies each item that kitchenItemsOf points to, in the same order.
std::vector<Json> extractKitchenItems(const Json &message, const Json &order)
{
    std::vector<Json> items;
    for (const Json *item : kitchenItemsOf(message, order))
        items.push_back(*item);
    return items;
}

// Only the message's top level is read, not `order`. A null or absent status prints; "ACCEPTED"
// also prints, because it is lowered first. Anything else is returned and ignored, e.g. "Pending"
// gives "pending", and the number 1 gives "1".
std::optional<QString> ignoredKitchenStatus(const Json &message)
{
    const Json &status = member(message, "status");
    if (status.is_null())
        return std::nullopt;
    const QString lowered = textForm(status).toLower();
    if (lowered == u"accepted")
        return std::nullopt;
    return lowered;
}

ByteList buildKitchenTicket(const Json &message, const QDateTime &now)
{
    if (!message.is_object())
        throw ZorviError(QStringLiteral("kitchen message is not an object"));

    // All header fields are resolved before any output, so a wrong-kind `location`, `table` or
    // `createdBy` throws before a byte is built. A null table becomes an empty object, which
    // prints "Para llevar".
    const Json &order = orderOf(message);
    const std::vector<const Json *> items = kitchenItemsOf(message, order);
    const Json &location = resolveLocation(order);
    const Json &table = requireObject(member(order, "table"), "table");
    const Json &createdBy = requireObject(member(order, "createdBy"), "createdBy");
    const TicketTime date = ticketTime(member(order, "createdAt"), now);

    // Room for the whole ticket at once: the header, and a few lines for each item.
    TicketWriter out(512 + 128 * items.size());
    out.command(escpos::kInitialize);
    out.command(escpos::kAlignCenter);
    out.command(escpos::kModeDoubleSize);
    out.line(kHeading);
    out.command(escpos::kModeEmphasized);
    writeBusinessName(out.beginLine(), location);
    out.command(escpos::kModeNormal);
    out.rule(u'=', kPaperColumns);
    out.beginLine().text(kOrderLabel).verbatim(member(order, "unique"), kDefaultOrderNumber);
    writeTableName(out.beginLine().text(kTableLabel), table);
    // When the line still ends at column 8, the length of "MESERO: ", no waiter name was written
    // and the line is left out.
    writeWaiterName(out.beginLine().text(kWaiterLabel), createdBy).omitIfEndsAt(int(kWaiterLabel.size()));
    writeTicketDate(out.beginLine().text(kDateLabel), date, kKitchenDatePattern);
    out.rule(u'-', kPaperColumns);
    // The header is centered; items are written left-aligned.
    out.command(escpos::kAlignLeft);

    for (const Json *item : items)
        writeItem(out, *item);

    out.command(escpos::kAlignCenter);
    out.line(kClosingLine);
    out.feed(kFinalFeed);
    out.command(escpos::kCutFull);
    return out.take();
}

} // namespace zorvi::tickets
