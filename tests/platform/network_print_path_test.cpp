/*
 * Drives the printer service through a composite transport whose only live part is the real
 * network transport, printing to a CaptureServer on loopback port 9100. The first test prints two
 * jobs and checks their bytes, the number of connections and the log. The second test points the
 * service at a port with no listener and checks the exact error line. It also checks that no
 * printer assignment is stored.
 */
#include "platform/composite_transport.h"
#include "platform/network_transport.h"
#include "support/capture_server.h"
#include "support/event_loop.h"
#include "support/memory_store.h"
#include "support/printer_service_probe.h"

#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

// The service with its real clock and the real network backend, printing to a loopback
// printer on the fixed port 9100.
TEST(NetworkPrintPath, JobsArriveByteExactAndEachGetsItsOwnConnection)
{
    CaptureServer printer;
    // Each test binds its own loopback address, so both tests can use the fixed port 9100 without
    // clashing.
    ASSERT_TRUE(printer.start("127.0.0.71", 9100)) << printer.errorString().toStdString();
    // A printer that answers status and can print: the questions stay out of the jobs.
    printer.answerStatusAs(escpos::PrinterStatus{true, false, escpos::PaperLevel::Ok, escpos::PrinterFault::None, false});
    NetworkPrinterTransport network;
    CompositePrinterTransport transport(nullptr, &network, nullptr);
    MemoryStore store;
    QtClock clock;
    MemoryLogSink log;
    PrinterServiceProbe service(transport, store.provider(), clock, log);

    const Json printer71{{"name", "Cocina"}, {"address", "127.0.0.71"}, {"type", "network"}};
    // The printer is connected here and stays connected, so the first _sendBytes has no connect of
    // its own to make.
    ASSERT_TRUE(runReal(service.connectPrinter(printer71, PrinterRole::kitchen)));

    ByteList first(1024 * 1024);
    for (std::size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<int>((i * 7 + i / 256) % 256);
    const ByteList second{0x1B, 0x40, 'H', 'o', 'l', 'a', 0x0A, 0x1D, 0x56, 0x00};
    for (const ByteList &job : {first, second}) {
        runReal(service._sendBytes(job));
        EXPECT_FALSE(service.isConnected()) << "a network job ends with a disconnect";
    }

    ASSERT_TRUE(QTest::qWaitFor([&] { return printer.finishedJobs().size() == 2; }, 10000));
    EXPECT_EQ(printer.finishedJobs().at(0), toRawBytes(first));
    // The explicit length of 10 keeps the final zero byte, which a constructor reading up to the
    // first zero would drop.
    EXPECT_EQ(printer.finishedJobs().at(1), QByteArray("\x1B\x40Hola\n\x1D\x56\x00", 10));
    // Two jobs give two connections, not three: the first job rides on the connection that
    // connectPrinter opened.
    EXPECT_EQ(printer.connectionCount(), 2) << "the connect of connectPrinter carries the first job";
    EXPECT_FALSE(log.lines().join('\n').contains("ERROR")) << log.lines().join('\n').toStdString();
}

TEST(NetworkPrintPath, UnreachablePrinterFailsTheConnectAndDropsTheRole)
{
    quint16 closedPort = 0;
    {
        CaptureServer probe;
        ASSERT_TRUE(probe.start("127.0.0.72", 9100)) << probe.errorString().toStdString();
        closedPort = probe.serverPort();
    }
    // One second of retries instead of four: the line names whatever the transport was given.
    NetworkTransportLimits limits;
    // Shortening busyRetry bounds how long the refused connect keeps retrying. The same value
    // appears as "tried for 1 s" in the expected log line.
    limits.busyRetry = 1s;
    NetworkPrinterTransport network(limits);
    CompositePrinterTransport transport(nullptr, &network, nullptr);
    MemoryStore store;
    QtClock clock;
    MemoryLogSink log;
    PrinterServiceProbe service(transport, store.provider(), clock, log);

    EXPECT_FALSE(runReal(service.connectPrinter(Json{{"address", "127.0.0.72"}, {"type", "network"}}, PrinterRole::ticket)));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("[PrinterService] connectPrinter ERROR: Cannot connect to printer at 127.0.0.72:%1: Connection refused; the printer is busy or refuses connections (tried for 1 s)").arg(closedPort)))
        << log.lines().join('\n').toStdString();
    // A failed connect must not assign the role, so the stored configuration stays the empty
    // object.
    EXPECT_EQ(store.stored(PrinterService::kConfigKey), QStringLiteral("{}"));
}
