/*
 * Checks that SplitPrinterTransport routes discover to one transport and connect, send and
 * disconnect to the other. Two FakeTransports share one VirtualClock, and each part's record shows
 * which calls reached it.
 */
#include "platform/split_transport.h"
#include "support/event_loop.h"
#include "support/fake_transport.h"

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;

TEST(SplitTransport, DiscoveryGoesToOnePartEverythingElseToTheOther)
{
    VirtualClock clock;
    FakeTransport discovery(&clock);
    FakeTransport operations(&clock);
    QStringList scanned;
    // The handler reports one device straight away and returns no scan object, so the address
    // reaches the caller's callback before discover returns.
    discovery.discoverHandler = [&scanned](PrinterTransportType type, DiscoveryHandlers handlers) -> std::unique_ptr<DiscoveryScan> {
        scanned << transportTypeName(type);
        handlers.onDevice(FoundPrinter{"Kitchen", "10.0.0.5", {}, {}});
        return nullptr;
    };
    SplitPrinterTransport split(discovery, operations);

    QString reported;
    split.discover(PrinterTransportType::network, {[&reported](const FoundPrinter &p) { reported = p.address; }, {}});
    runVirtual(clock, split.connect(NetworkPrinterModel{"10.0.0.5"}, PrinterTransportType::network));
    runVirtual(clock, split.send({1, 2}, PrinterTransportType::network));
    runVirtual(clock, split.disconnect(PrinterTransportType::network));

    EXPECT_EQ(scanned, QStringList({"network"}));
    EXPECT_EQ(reported, "10.0.0.5");
    // The discovery part's call list is empty, so none of connect, send or disconnect reached it.
    EXPECT_TRUE(discovery.calls.empty());
    EXPECT_EQ(operations.callNames(), QStringList({"connect:network", "send:network", "disconnect:network"}));
}
