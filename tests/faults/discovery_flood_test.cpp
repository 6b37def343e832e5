#include "support/event_loop.h"
#include "support/memory_store.h"
#include "support/process_memory.h"
#include "support/recording_page.h"

#include "core/printer/printer_service.h"
#include "core/shell/print_bridge_dispatcher.h"
#include "platform/process_transport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

} // namespace

// A page that asks for the printers a thousand times at once, over the scans this process really
// runs (print-server queues, usblp devices, DNS-SD, Bluetooth): every call is answered, and the
// descriptors the scans hold do not grow with the number of calls.
TEST(DiscoveryFlood, AThousandListingsShareTheRunningScans)
{
    QtClock clock;
    MemoryStore store;
    MemoryLogSink log;
    RecordingPage page;
    page.yieldBeforeTaking = false;
    PrinterService service(processPrinterTransport(), store.provider(), clock, log);
    PrintBridgeDispatcher dispatcher(page, service, clock, log, ZorviDomainPolicy(QStringLiteral("zorvi.mx"), {}, {}));
    dispatcher.setLastAllowedUri(Uri::tryParse(u"https://app.zorvi.mx/pos"));

    // One listing first, so descriptors that the backends keep open for the life of the process
    // (a bus connection, a client of the print server) are counted before the burst.
    runReal(dispatcher._handleBridgeMessage(QStringLiteral(R"({"action":"getPrinters"})")), 30s);
    ASSERT_EQ(page.scripts.size(), 1);
    page.scripts.clear();
    const int before = openDescriptors();

    int peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&peak] { peak = std::max(peak, openDescriptors()); });
    sampler.start(50);

    constexpr int kCalls = 1000;
    QElapsedTimer wall;
    wall.start();
    std::vector<Future<>> handled;
    handled.reserve(kCalls);
    for (int i = 0; i < kCalls; ++i)
        handled.push_back(toFuture(dispatcher._handleBridgeMessage(QStringLiteral(R"({"action":"getPrinters"})"))));
    peak = std::max(peak, openDescriptors());
    runReal(whenAll(handled), 60s);
    const qint64 burstMs = wall.elapsed();
    sampler.stop();
    const int after = openDescriptors();

    std::cout << "[ figures  ] descriptors before " << before << ", peak " << peak << ", after " << after
              << "; peak resident " << peakResidentKiB() << " KiB; burst " << burstMs << " ms" << std::endl;

    ASSERT_EQ(page.scripts.size(), kCalls);
    EXPECT_EQ(page.scripts.filter(QStringLiteral("window.onLocalPrintersReceived(")).size(), kCalls);
    EXPECT_EQ(page.scripts.count(page.scripts.first()), kCalls) << "every caller gets the one scan's list";
    // Three scans' worth of sockets and pipes at most, however many callers wait for them.
    EXPECT_LE(peak - before, 64);
    EXPECT_LE(after - before, 4);
}
