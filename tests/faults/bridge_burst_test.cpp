/*
 * Sends a burst of ten thousand bridge messages to a PrintBridgeDispatcher and checks that each
 * one gets its answer. Five message kinds are cycled, and the service runs on a virtual clock
 * whose timers fire only when the test calls fireNext. The loop drains posted work, then fires one
 * timer, until every future is done or no timer is left. The page's scripts, the transport's sends
 * and the log are then counted against what the message kinds imply.
 */
#include "support/event_loop.h"
#include "support/fake_transport.h"
#include "support/memory_store.h"
#include "support/printer_service_probe.h"
#include "support/recording_page.h"

#include "core/printer/printer_error.h"
#include "core/printer/printer_service.h"
#include "core/shell/print_bridge_dispatcher.h"

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;

// A page that posts ten thousand messages at once: every one is answered as it would be alone,
// every ticket is printed once, and the burst drains without any time limit running out.
TEST(BridgeBurst, TenThousandMessagesAreAllAnswered)
{
    VirtualClock clock;
    FakeTransport transport(&clock);
    MemoryStore store;
    // The ticket role is set to a USB printer, so the printTicket messages have a target on the
    // fake transport.
    store.values[PrinterService::kConfigKey] =
        QStringLiteral(R"({"ticket":{"name":"Caja","address":"usb-1","type":"usb","vendorId":"","productId":""}})");
    MemoryLogSink log;
    RecordingPage page;
    // Declared outside the scope so it can be checked after the service and dispatcher are
    // destroyed.
    int stuck = 0;
    {
        PrinterServiceProbe service(transport, store.provider(), clock, log);
        PrintBridgeDispatcher dispatcher(page, service, clock, log, ZorviDomainPolicy(QStringLiteral("zorvi.mx"), {}, {}));
        dispatcher.setLastAllowedUri(Uri::tryParse(u"https://app.zorvi.mx/pos"));

        const QString messages[] = {
            QStringLiteral(R"({"action":"__bridgePing"})"),
            QStringLiteral(R"({"action":"getPrinterRoles"})"),
            QStringLiteral(R"({"action":"printTicket","order":{"unique":7,"persons":[{"items":[{"quantity":1,"price":2500,"name":"Taco"}]}],"totalPrice":2500}})"),
            QStringLiteral(R"({"action":"noSuchAction"})"),
            QStringLiteral("not json"),
        };
        constexpr int kMessages = 10'000;
        std::vector<Future<>> handled;
        handled.reserve(kMessages);
        for (int i = 0; i < kMessages; ++i)
            handled.push_back(toFuture(dispatcher._handleBridgeMessage(messages[i % 5])));

        // Bounded: the burst must drain within a fixed number of timer firings.
        const auto allDone = [&] { return std::all_of(handled.begin(), handled.end(), [](const Future<> &f) { return f.isDone(); }); };
        for (int firings = 0; firings < 100'000; ++firings) {
            drainPostedWork();
            // fireNext returning false means no timer is left, so any future still pending then is
            // counted in stuck.
            if (allDone() || !clock.fireNext())
                break;
        }
        stuck = int(std::count_if(handled.begin(), handled.end(), [](const Future<> &f) { return !f.isDone(); }));
        // The service's queue must drain before the check for leftover timers.
        runVirtual(clock, service.queueDrained());
        EXPECT_FALSE(clock.hasPendingTimers()) << "a timer outlived its work";
    }
    EXPECT_EQ(stuck, 0);
    EXPECT_EQ(page.scripts.size(), 8000) << "every message but the pings is answered once";
    EXPECT_EQ(page.scripts.filter(QStringLiteral("window.onPrinterStatusUpdated(true)")).size(), 2000);
    EXPECT_EQ(page.scripts.filter(QStringLiteral("window.onPrinterStatusUpdated(false)")).size(), 4000);
    // One send per printTicket message, so 2000.
    EXPECT_EQ(transport.sendSizes().size(), 2000u) << "each ticket printed once";
    EXPECT_TRUE(log.lines().filter(QStringLiteral("timed out")).isEmpty());
    EXPECT_TRUE(log.lines().filter(QStringLiteral("ERROR")).isEmpty());
}
