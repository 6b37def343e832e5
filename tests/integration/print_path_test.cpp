#include "support/capture_server.h"
#include "support/event_loop.h"
#include "support/memory_store.h"
#include "support/recording_page.h"
#include "support/sample_printers.h"
#include "support/virtual_printer_process.h"

#include "core/log/log_sink.h"
#include "core/printer/printer_service.h"
#include "core/shell/print_bridge_dispatcher.h"
#include "core/shell/uri.h"
#include "core/tickets/customer_ticket.h"
#include "core/tickets/kitchen_ticket.h"
#include "platform/network_transport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

// A restaurant order as the web app sends it, with a fixed creation time so the ticket is known.
Json sampleOrder()
{
    return Json::parse(R"({
      "unique": "A-1024", "createdAt": "2026-03-05T19:04:00", "paymentMethod": "TARJETA",
      "table": {"name": "Terraza 4"}, "createdBy": {"name": "Lucía", "lastname": "Pérez"},
      "location": {"name": "Taquería La Zorvi", "rfc": "ZAL200101AB1", "phone": "33 1234 5678",
                   "address": {"street": "Av. Juárez 120", "city": "Guadalajara"}},
      "persons": [{"items": [
        {"quantity": 3, "name": "Tacos al pastor", "price": 2500, "extras": [{"name": "Piña", "price": 500}],
         "observations": "Sin cebolla"},
        {"quantity": 1, "name": "Agua de horchata", "portion": {"size": "Grande"}, "price": 4500}]}],
      "subtotal": 13500, "totalPrice": 15660})");
}

} // namespace

TEST(PrintPath, CustomerAndKitchenTicketsReachTheVirtualPrinterByteExact)
{
    QTemporaryDir out;
    VirtualPrinterProcess printer(QStringLiteral(ZORVI_VIRTUAL_PRINTER_PATH), QHostAddress(QStringLiteral("127.0.0.41")), 9100,
                                  out.path());
    ASSERT_NE(printer.port(), 0);

    QtClock clock;
    MemoryLogSink log;
    NetworkPrinterTransport transport;
    // Roles live in memory here; the file store has tests of its own.
    MemoryStore store;
    PrinterService service(transport, store.provider(), clock, log);
    ASSERT_TRUE(runReal(service.assignPrinterRole(PrinterRole::ticket, networkPrinter("127.0.0.41"))));
    ASSERT_TRUE(runReal(service.assignPrinterRole(PrinterRole::kitchen, networkPrinter("127.0.0.41"))));

    const Json order = sampleOrder();
    const Json kitchenMessage = Json{{"action", "printKdsTicket"}, {"order", order}};
    EXPECT_TRUE(runReal(service.printOrderTicket(order))) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(runReal(service.printKitchenTicket(kitchenMessage))) << log.lines().join('\n').toStdString();

    ASSERT_TRUE(QTest::qWaitFor([&] { return printer.jobFiles().size() == 2; }, 15000)) << "two jobs saved";
    const QStringList jobs = printer.jobFiles();
    const QDateTime unused = QDateTime::currentDateTime();
    EXPECT_EQ(VirtualPrinterProcess::savedBytes(jobs[0]), toRawBytes(tickets::buildCustomerTicket(order, unused)));
    EXPECT_EQ(VirtualPrinterProcess::savedBytes(jobs[1]), toRawBytes(tickets::buildKitchenTicket(kitchenMessage, unused)));
    EXPECT_TRUE(QFile::exists(QString(jobs[0]).replace(".bin", ".png"))) << "the job's preview";
}

TEST(PrintPath, PrintTicketMessageTravelsFromTheBridgeToTheNetworkPrinter)
{
    CaptureServer capture;
    ASSERT_TRUE(capture.start(QStringLiteral("127.0.0.42"), 9100)) << capture.errorString().toStdString();
    // It answers status as a printer that can print, so the questions stay out of its job.
    capture.answerStatusAs(escpos::PrinterStatus{true, false, escpos::PaperLevel::Ok, escpos::PrinterFault::None, false});

    QtClock clock;
    MemoryLogSink log;
    NetworkPrinterTransport transport;
    MemoryStore store;
    PrinterService service(transport, store.provider(), clock, log);
    RecordingPage page;
    page.yieldBeforeTaking = false;
    PrintBridgeDispatcher dispatcher(page, service, clock, log);
    dispatcher.setLastAllowedUri(Uri::tryParse(QStringLiteral("https://app.zorvi.mx/caja")));

    const Json order = sampleOrder();
    const QString setRole =
        QString::fromStdString(Json{{"action", "setPrinterRole"}, {"role", "receipt"}, {"printer", networkPrinter("127.0.0.42")}}.dump());
    const QString print = QString::fromStdString(Json{{"action", "printTicket"}, {"order", order}}.dump());
    runReal(dispatcher._handleBridgeMessage(setRole));
    runReal(dispatcher._handleBridgeMessage(print), 30s);

    ASSERT_EQ(page.scripts.size(), 2) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(page.scripts[1].contains("window.onPrinterStatusUpdated(true);")) << page.scripts[1].toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.finishedJobs().size() == 1; }, 10000));
    EXPECT_EQ(capture.finishedJobs().first(), toRawBytes(tickets::buildCustomerTicket(order, QDateTime::currentDateTime())));
    EXPECT_TRUE(log.lines().contains("[PrinterService] printOrderTicket: done."));
}
