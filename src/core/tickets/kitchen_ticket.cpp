#include "core/tickets/kitchen_ticket.h"

#include "core/escpos/commands.h"
#include "core/printer/printer_error.h"
#include "core/tickets/order_reading.h"
#include "core/tickets/ticket_encoding.h"

namespace zorvi::tickets {

namespace {

constexpr int kQuantityWidth = 4;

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
    const Json &persons = member(order, "persons");
    if (persons.is_array()) {
        for (const Json &person : persons)
            if (person.is_object())
                appendObjectEntries(items, member(person, "items"));
    }
    return items;
}

void appendItem(TicketWriter &out, const Json &item)
{
    out.command(escpos::kModeEmphasized);
    out.line(padRight(stripControlCodeUnits(textForm(member(item, "quantity"), QStringLiteral("1"))), kQuantityWidth)
             + itemDescription(item));
    out.command(escpos::kModeNormal);
    for (const char *key : {"extras", "customExtras"}) {
        std::vector<const Json *> extras;
        appendObjectEntries(extras, member(item, key));
        for (const Json *extra : extras)
            out.line(QStringLiteral("  + ") + sanitize(textForm(member(*extra, "name"), QStringLiteral("Extra"))));
    }
    const QString observations = textForm(member(item, "observations"));
    if (!observations.isEmpty())
        out.line(QStringLiteral("  * ") + sanitize(observations));
    out.rule(u'-', kPaperColumns);
}

} // namespace

Json extractOrderPayload(const Json &message)
{
    return orderOf(message);
}

std::vector<Json> extractKitchenItems(const Json &message, const Json &order)
{
    std::vector<Json> items;
    for (const Json *item : kitchenItemsOf(message, order))
        items.push_back(*item);
    return items;
}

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

    const Json &order = orderOf(message);
    const std::vector<const Json *> items = kitchenItemsOf(message, order);
    const QString name = businessName(resolveLocation(order));
    const QString number = textForm(member(order, "unique"), QStringLiteral("SIN FOLIO"));
    const QString table = tableName(requireObject(member(order, "table"), "table"));
    const QString waiter = waiterName(requireObject(member(order, "createdBy"), "createdBy"));
    const QString date = ticketDateText(member(order, "createdAt"), kKitchenDatePattern, now);

    TicketWriter out;
    out.command(escpos::kInitialize);
    out.command(escpos::kAlignCenter);
    out.command(escpos::kModeDoubleSize);
    out.line(QStringLiteral("KDS / COCINA"));
    out.command(escpos::kModeEmphasized);
    out.line(name);
    out.command(escpos::kModeNormal);
    out.rule(u'=', kPaperColumns);
    out.line(QStringLiteral("ORDEN: ") + stripControlCodeUnits(number));
    out.line(QStringLiteral("MESA: ") + table);
    if (!waiter.isEmpty())
        out.line(QStringLiteral("MESERO: ") + waiter);
    out.line(QStringLiteral("FECHA: ") + date);
    out.rule(u'-', kPaperColumns);
    out.command(escpos::kAlignLeft);

    for (const Json *item : items)
        appendItem(out, *item);

    out.command(escpos::kAlignCenter);
    out.line(QStringLiteral("PREPARAR"));
    out.feed(3);
    out.command(escpos::kCutFull);
    return out.take();
}

} // namespace zorvi::tickets
