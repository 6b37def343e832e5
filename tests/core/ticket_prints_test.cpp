#include "support/event_loop.h"
#include "support/fake_transport.h"
#include "support/memory_store.h"
#include "support/printer_service_probe.h"
#include "support/sample_printers.h"
#include "support/service_harness.h"

#include "core/tickets/customer_ticket.h"
#include "core/tickets/kitchen_ticket.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

const Json kOrder = Json::parse(R"({"unique": "42", "table": {"name": "Mesa 3"},
    "persons": [{"items": [{"quantity": 2, "price": 2500, "name": "Taco"}]}], "subtotal": 5000, "totalPrice": 5000})");

// One service with its fakes; each row of a table gets a fresh one.
struct Bench : ServiceHarness {

    void storeRoles(const Json &roles) { store.values[kConfiguredPrintersKey] = QString::fromStdString(roles.dump()); }
    // The lines of the ticket flows and of the role connect they use, without the transport's.
    QStringList flowLines() const
    {
        QStringList lines;
        for (const QString &line : log.lines())
            if (!line.startsWith(u"[PrinterService] _sendBytes"_qs))
                lines << line;
        return lines;
    }
};

struct TicketPrintFixture : ::testing::Test, Bench {
};

} // namespace

TEST_F(TicketPrintFixture, CustomerTicketFailureAndSuccessTable)
{
    const ByteList ticket = tickets::buildCustomerTicket(kOrder, clock.now());
    const QString built = QStringLiteral("[PrinterService] printOrderTicket: %1 bytes built. Sending...").arg(ticket.size());
    struct Row {
        const char *name;
        bool storedTicketPrinter;
        bool activeNetworkPrinter;
        const char *failing; // transport call that fails with "boom"
        Json order;
        bool result;
        QStringList lines;
        bool sent;
    };
    const Row rows[] = {
        {"no printer at all", false, false, nullptr, kOrder, false,
         {u"[PrinterService] printOrderTicket: No active printer."_qs}, false},
        {"stored printer cannot be connected", true, false, "connect", kOrder, false,
         {u"[PrinterService] connectPrinter: connecting to Caja (::Caja)"_qs, u"[PrinterService] connectPrinter ERROR: boom"_qs,
          u"[PrinterService] printOrderTicket: failed to connect configured ticket printer."_qs},
         false},
        {"send fails", true, false, "send", kOrder, false,
         {u"[PrinterService] connectPrinter: connecting to Caja (::Caja)"_qs, u"[PrinterService] connectPrinter: ready. connected=true"_qs,
          u"[PrinterService] printOrderTicket: building raw ticket..."_qs, built,
          u"[PrinterService] printOrderTicket ERROR (Caja): boom"_qs},
         true},
        {"order is rejected before anything is sent", true, false, nullptr,
         Json::parse(R"({"persons": [{"items": [{"quantity": "2"}]}]})"), false,
         {u"[PrinterService] connectPrinter: connecting to Caja (::Caja)"_qs, u"[PrinterService] connectPrinter: ready. connected=true"_qs,
          u"[PrinterService] printOrderTicket: building raw ticket..."_qs,
          u"[PrinterService] printOrderTicket ERROR (Caja): order field 'quantity' is not a whole number"_qs},
         false},
        {"stored printer prints", true, true, nullptr, kOrder, true,
         {u"[PrinterService] connectPrinter: connecting to Caja (::Caja)"_qs, u"[PrinterService] connectPrinter: ready. connected=true"_qs,
          u"[PrinterService] printOrderTicket: building raw ticket..."_qs, built, u"[PrinterService] printOrderTicket: done."_qs},
         true},
        {"falls back to the active printer", false, true, nullptr, kOrder, true,
         {u"[PrinterService] printOrderTicket: building raw ticket..."_qs, built, u"[PrinterService] printOrderTicket: done."_qs}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Bench f;
        if (row.storedTicketPrinter)
            f.storeRoles(Json{{"ticket", usbPrinter()}});
        if (row.activeNetworkPrinter)
            ASSERT_TRUE(f.run(f.service._connectToPrinterData(networkPrinter())));
        if (row.failing)
            f.transport.failNext(QString::fromLatin1(row.failing), u"boom"_qs);
        f.transport.calls.clear();

        EXPECT_EQ(f.run(f.service.printOrderTicket(row.order)), row.result);
        EXPECT_EQ(f.flowLines(), row.lines);
        EXPECT_EQ(!f.transport.sendSizes().empty(), row.sent);
        if (row.sent)
            EXPECT_EQ(f.transport.sentBytes(), ticket);
        // The restaurant's set-up survives every outcome.
        if (row.storedTicketPrinter) {
            EXPECT_EQ(f.store.stored(kConfiguredPrintersKey), QString::fromStdString(Json{{"ticket", usbPrinter()}}.dump()));
            EXPECT_TRUE(f.run(f.service.getConfiguredPrinters()).ticket);
        }
    }
}

TEST_F(TicketPrintFixture, KitchenTicketFailureAndSuccessTable)
{
    const Json message = Json{{"action", "printKdsTicket"}, {"order", kOrder}};
    const ByteList ticket = tickets::buildKitchenTicket(message, clock.now());
    const QStringList connected{u"[PrinterService] connectPrinter: connecting to Cocina (127.0.0.1)"_qs,
                                u"[PrinterService] connectPrinter: ready. connected=true"_qs};
    struct Row {
        const char *name;
        bool storedKitchenPrinter;
        const char *failing;
        Json message;
        bool result;
        QStringList lines;
        bool sent;
    };
    const Row rows[] = {
        {"no kitchen printer, even with an active one", false, nullptr, message, false,
         {u"[PrinterService] printKitchenTicket: No kitchen printer configured."_qs}, false},
        {"kitchen printer cannot be connected", true, "connect", message, false,
         {connected[0], u"[PrinterService] connectPrinter ERROR: boom"_qs,
          u"[PrinterService] printKitchenTicket: failed to connect kitchen printer."_qs},
         false},
        {"send fails", true, "send", message, false, connected + QStringList{u"[PrinterService] printKitchenTicket ERROR: boom"_qs}, true},
        {"header of the wrong kind", true, nullptr, Json{{"table", "Barra"}}, false,
         connected + QStringList{u"[PrinterService] printKitchenTicket ERROR: order field 'table' is not an object"_qs}, false},
        {"prints without progress lines", true, nullptr, message, true, connected, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Bench f;
        if (row.storedKitchenPrinter)
            f.storeRoles(Json{{"kitchen", networkPrinter()}});
        else
            ASSERT_TRUE(f.run(f.service._connectToPrinterData(usbPrinter())));
        if (row.failing)
            f.transport.failNext(QString::fromLatin1(row.failing), u"boom"_qs);
        f.transport.calls.clear();

        EXPECT_EQ(f.run(f.service.printKitchenTicket(row.message)), row.result);
        EXPECT_EQ(f.flowLines(), row.lines);
        EXPECT_EQ(!f.transport.sendSizes().empty(), row.sent);
        if (row.sent)
            EXPECT_EQ(f.transport.sentBytes(), ticket);
        if (row.storedKitchenPrinter) {
            EXPECT_EQ(f.store.stored(kConfiguredPrintersKey), QString::fromStdString(Json{{"kitchen", networkPrinter()}}.dump()));
            EXPECT_TRUE(f.run(f.service.getConfiguredPrinters()).kitchen) << "the assignment is kept";
        }
    }
}

TEST_F(TicketPrintFixture, AcceptedOrderFilterTable)
{
    const std::tuple<Json, bool, QStringList> rows[] = {
        {Json{{"status", "pending"}}, false, {u"[PrinterService] printAcceptedOrder: ignored non-accepted status=pending"_qs}},
        {Json{{"status", "Rejected"}, {"order", {{"status", "accepted"}}}}, false,
         {u"[PrinterService] printAcceptedOrder: ignored non-accepted status=rejected"_qs}},
        {Json{{"status", "ACCEPTED"}}, true, {}},
        {Json{{"status", "Accepted"}}, true, {}},
        {Json{{"status", nullptr}}, true, {}},
        {Json{{"order", {{"status", "pending"}}}}, true, {}},
    };
    for (const auto &[message, prints, ignoreLines] : rows) {
        SCOPED_TRACE(message.dump());
        Bench f;
        f.storeRoles(Json{{"kitchen", networkPrinter()}});
        EXPECT_TRUE(f.run(f.service.printAcceptedOrder(message)));
        EXPECT_EQ(!f.transport.sendSizes().empty(), prints);
        if (!prints) {
            EXPECT_EQ(f.log.lines(), ignoreLines);
            EXPECT_TRUE(f.transport.calls.empty());
        }
    }

    // Accepted, but nowhere to print it.
    EXPECT_FALSE(run(service.printAcceptedOrder(Json{{"status", "accepted"}})));
    EXPECT_EQ(log.lines(), QStringList{u"[PrinterService] printKitchenTicket: No kitchen printer configured."_qs});
}

TEST_F(TicketPrintFixture, ExplicitConnectWithARoleStillDropsTheAssignmentOnFailure)
{
    storeRoles(Json{{"ticket", usbPrinter()}});
    transport.failNext(u"connect"_qs, u"boom"_qs);
    EXPECT_FALSE(run(service.connectPrinter(usbPrinter(), PrinterRole::ticket)));
    EXPECT_FALSE(run(service.getConfiguredPrinters()).ticket);
    EXPECT_EQ(store.stored(kConfiguredPrintersKey), u"{}"_qs);
}

TEST_F(TicketPrintFixture, BareLocationIdentifierPrintsBothTickets)
{
    storeRoles(Json{{"kitchen", networkPrinter()}, {"ticket", usbPrinter()}});
    const Json order = Json{{"locationId", "64f0c2aa"}, {"unique", "9"}};
    EXPECT_TRUE(run(service.printOrderTicket(order)));
    EXPECT_TRUE(run(service.printKitchenTicket(Json{{"order", order}})));
    EXPECT_EQ(transport.sendSizes().size(), 2u);
}

TEST_F(TicketPrintFixture, WithoutTicketPrinterTheCustomerTicketFollowsTheKitchenPrinter)
{
    storeRoles(Json{{"kitchen", networkPrinter()}});
    ASSERT_TRUE(run(service.printKitchenTicket(Json{{"order", kOrder}})));
    transport.calls.clear();
    EXPECT_TRUE(run(service.printOrderTicket(kOrder)));
    // The network printer dropped its socket after the kitchen job, so _sendBytes reconnects it.
    EXPECT_EQ(transport.callNames(), (QStringList{u"connect:network"_qs, u"send:network"_qs, u"disconnect:network"_qs}));
    EXPECT_EQ(transport.sentBytes(), tickets::buildCustomerTicket(kOrder, clock.now()));
}

TEST_F(TicketPrintFixture, TicketPrintsWaitTheirTurnOnTheQueue)
{
    storeRoles(Json{{"kitchen", networkPrinter()}, {"ticket", usbPrinter()}});
    transport.callDuration[u"send"_qs] = 100ms;
    Task<bool> kitchen = service.printKitchenTicket(Json{{"order", kOrder}});
    Task<bool> customer = service.printOrderTicket(kOrder);
    Task<bool> longTest = service.printLongTest();
    EXPECT_TRUE(run(std::move(kitchen)));
    EXPECT_TRUE(run(std::move(customer)));
    EXPECT_TRUE(run(std::move(longTest)));
    EXPECT_EQ(transport.callNames(),
              (QStringList{u"connect:network"_qs, u"send:network"_qs, u"disconnect:network"_qs, u"disconnect:network"_qs,
                           u"connect:usb"_qs, u"send:usb"_qs, u"send:usb"_qs}));
}

namespace {

QStringList g_records;
void captureRecords(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (QByteArray(context.category) == "zorvi.devlog")
        g_records << message.section(u' ', 0, 0);
}

} // namespace

TEST_F(TicketPrintFixture, OnlyTheCustomerTicketDumpsItsOrderToTheDeveloperLog)
{
    storeRoles(Json{{"kitchen", networkPrinter()}, {"ticket", usbPrinter()}});
    g_records.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureRecords);
    QLoggingCategory::setFilterRules(QStringLiteral("zorvi.devlog.debug=true"));
    const bool kitchen = run(service.printKitchenTicket(Json{{"order", kOrder}}));
    const QStringList afterKitchen = g_records;
    // Even an order that is then rejected is dumped first.
    const bool customer = run(service.printOrderTicket(Json{{"persons", "none"}}));
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);

    EXPECT_TRUE(kitchen);
    EXPECT_FALSE(customer);
    EXPECT_TRUE(afterKitchen.isEmpty());
    EXPECT_EQ(g_records, QStringList{u"DEBUG_ORDER_FULL"_qs});
}
