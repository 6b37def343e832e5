#include "core/printer/printer_error.h"
#include "platform/composite_transport.h"
#include "support/event_loop.h"
#include "support/failure_text.h"
#include "support/fake_transport.h"

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;

TEST(CompositeTransport, EachCallReachesTheBackendOfItsType)
{
    FakeTransport usb, network, bluetooth;
    CompositePrinterTransport transport(&usb, &network, &bluetooth);

    runReal(transport.connect(UsbPrinterModel{"U", {}, {}}, PrinterTransportType::usb));
    runReal(transport.send({1, 2}, PrinterTransportType::network));
    runReal(transport.disconnect(PrinterTransportType::bluetooth));
    int scans = 0;
    network.discoverHandler = [&](PrinterTransportType, DiscoveryHandlers handlers) {
        ++scans;
        handlers.onDevice(FoundPrinter{"N"});
        return std::unique_ptr<DiscoveryScan>();
    };
    QStringList found;
    transport.discover(PrinterTransportType::network, {[&](const FoundPrinter &p) { found << p.name; }, {}});

    EXPECT_EQ(usb.callNames(), QStringList{"connect:usb"});
    EXPECT_EQ(network.callNames(), QStringList{"send:network"});
    EXPECT_EQ(network.sentBytes(), (ByteList{1, 2}));
    EXPECT_EQ(bluetooth.callNames(), QStringList{"disconnect:bluetooth"});
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(found, QStringList{"N"});
}

TEST(CompositeTransport, TypeWithoutBackendIsUnsupported)
{
    FakeTransport network;
    CompositePrinterTransport transport;
    transport.setBackend(PrinterTransportType::network, &network);

    const std::pair<PrinterTransportType, const char *> rows[] = {
        {PrinterTransportType::usb, "USB printers are not supported on this machine"},
        {PrinterTransportType::bluetooth, "Bluetooth printers are not supported on this machine"},
    };
    for (const auto &[type, text] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failureText(transport.connect(BluetoothPrinterModel{"B", "00:11"}, type)), text);
        EXPECT_EQ(failureText(transport.send({1}, type)), text);
        EXPECT_FALSE(runReal(transport.disconnect(type)));

        bool reported = false;
        auto scan = transport.discover(type, {[&](const FoundPrinter &) { reported = true; },
                                              [&](const QString &) { reported = true; }});
        ASSERT_TRUE(scan);
        runReal(scan->cancel());
        EXPECT_FALSE(reported);
    }
    EXPECT_TRUE(network.calls.empty());
}
