#include "platform/composite_transport.h"
#include "platform/network_transport.h"
#include "support/capture_server.h"
#include "support/event_loop.h"
#include "support/failure_text.h"
#include "support/memory_store.h"
#include "support/printer_service_probe.h"

#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

const Json kOrder = Json::parse(R"({"unique": 7, "table": {"name": "Barra"},
  "persons": [{"items": [{"quantity": 1, "price": 2500, "name": "Taco"}]}], "subtotal": 2500, "totalPrice": 2500})");

bool logHas(const MemoryLogSink &log, const QString &start)
{
    return std::any_of(log.lines().begin(), log.lines().end(), [&](const QString &line) { return line.startsWith(start); });
}

} // namespace

// A network printer that misbehaves fails the job it was given, with the reason in the log, and
// keeps its role; once a working printer answers on that address, the next ticket prints.
TEST(PrinterFaults, EachMisbehavingPrinterFailsItsJobAndTheNextJobPrints)
{
    struct Row {
        const char *what;
        const char *address;
        std::optional<CaptureServer::Mode> mode; // none: nothing listens, the connection is refused
        bool bigJob;                             // more than the socket buffers of both ends hold
        QString logLine;
    };
    const Row rows[] = {
        {"refuses the connection", "127.0.0.81", std::nullopt, false,
         "[PrinterService] connectPrinter ERROR: Cannot connect to printer at 127.0.0.81:9100: Connection refused"},
        // Tried again as a busy printer would be, then named so.
        {"closes right after accepting", "127.0.0.82", CaptureServer::Mode::closeOnAccept, false,
         "[PrinterService] printOrderTicket ERROR (127.0.0.82): Cannot connect to printer at 127.0.0.82:9100: the printer "
         "closed each connection at once; the printer is busy or refuses connections"},
        {"accepts and never reads", "127.0.0.83", CaptureServer::Mode::neverRead, true,
         "[PrinterService] _sendBytes ERROR: Sending to printer at 127.0.0.83:9100 failed after "},
        {"resets the connection mid-job", "127.0.0.84", CaptureServer::Mode::resetMidJob, true,
         "[PrinterService] _sendBytes ERROR: Sending to printer at 127.0.0.84:9100 failed after "},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Short retries: how long a busy printer is tried is the busy printer tests' business.
        NetworkTransportLimits limits{300ms, 0ms, 300ms};
        limits.busyRetry = 500ms;
        NetworkPrinterTransport network(limits);
        CompositePrinterTransport transport(nullptr, &network, nullptr);
        MemoryStore store;
        const Json caja{{"name", "Caja"}, {"address", row.address}, {"type", "network"}};
        store.values[PrinterService::kConfigKey] = QString::fromStdString(Json{{"ticket", caja}}.dump());
        QtClock clock;
        MemoryLogSink log;
        PrinterServiceProbe service(transport, store.provider(), clock, log);

        {
            std::unique_ptr<CaptureServer> faulty;
            if (row.mode) {
                faulty = std::make_unique<CaptureServer>(*row.mode, 64 * 1024);
                ASSERT_TRUE(faulty->start(row.address, 9100)) << faulty->errorString().toStdString();
            }
            if (row.bigJob) {
                ASSERT_TRUE(runReal(service.connectPrinter(caja, PrinterRole::ticket)));
                const QString error = failureText(service._sendBytes(ByteList(8 * 1024 * 1024, 0x41)));
                EXPECT_FALSE(error.isEmpty());
            } else {
                EXPECT_FALSE(runReal(service.printOrderTicket(kOrder)));
            }
            EXPECT_TRUE(logHas(log, row.logLine)) << log.lines().join('\n').toStdString();
            EXPECT_FALSE(service.isConnected());
        }

        const QString roles = store.stored(PrinterService::kConfigKey).value_or(QString());
        EXPECT_TRUE(roles.contains(QString::fromLatin1(row.address))) << "the role survives the fault";

        CaptureServer printer;
        ASSERT_TRUE(printer.start(row.address, 9100)) << printer.errorString().toStdString();
        // A working printer that answers status: the questions stay out of the job.
        printer.answerStatusAs(escpos::PrinterStatus{true, false, escpos::PaperLevel::Ok, escpos::PrinterFault::None, false});
        log.clear();
        EXPECT_TRUE(runReal(service.printOrderTicket(kOrder))) << log.lines().join('\n').toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !printer.finishedJobs().isEmpty(); }, 10000));
        EXPECT_TRUE(printer.finishedJobs().last().startsWith("\x1B\x40"));
    }
}
