#include "platform/bluetooth_transport.h"
#include "printer/printer_error.h"
#include "run_virtual.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

template<typename T>
T runReal(Task<T> &&task, std::chrono::milliseconds limit = 10s)
{
    VirtualClock unused;
    return runVirtual(unused, std::move(task), limit);
}

struct NoAdapter : ::testing::Test {
    void SetUp() override
    {
        if (BluetoothPrinterTransport::hasAdapter())
            GTEST_SKIP() << "this machine has a Bluetooth adapter; these tests cover machines without one";
    }
    // Limits far beyond the harness's own bound: a step that waited for one would be reported as stuck.
    BluetoothPrinterTransport transport{BluetoothPrinterTransport::Options{600s, 600s, 600s}};
};

std::string failureOf(Task<bool> &&task)
{
    try {
        runReal(std::move(task));
    } catch (const ZorviError &error) {
        return error.what();
    }
    return "<no error>";
}

} // namespace

TEST_F(NoAdapter, DiscoveryReportsOneErrorAndNoDevice)
{
    auto errors = std::make_shared<QStringList>();
    auto devices = std::make_shared<int>(0);
    auto scan = transport.discover(PrinterTransportType::bluetooth,
                                   {[devices](const FoundPrinter &) { ++*devices; },
                                    [errors](const QString &error) { errors->append(error); }});
    // Give a late second report the chance to show up.
    runReal([]() -> Task<> { co_await QtClock().delay(300ms); }());
    runReal(scan->cancel());
    drainEvents();
    ASSERT_EQ(errors->size(), 1) << errors->join('\n').toStdString();
    EXPECT_FALSE(errors->front().isEmpty());
    EXPECT_EQ(*devices, 0);
}

TEST_F(NoAdapter, ConnectFailsAtOnceAndSendNeedsAConnection)
{
    const std::string connect =
        failureOf(transport.connect(BluetoothPrinterModel{"BT-58", "00:11:22:33:44:55"}, PrinterTransportType::bluetooth));
    EXPECT_NE(connect.find("no Bluetooth adapter"), std::string::npos) << connect;
    EXPECT_NE(connect.find("BT-58 (00:11:22:33:44:55)"), std::string::npos) << connect;

    EXPECT_EQ(failureOf(transport.send({0x1b, 0x40}, PrinterTransportType::bluetooth)), "No Bluetooth printer is connected");
    EXPECT_TRUE(runReal(transport.disconnect(PrinterTransportType::bluetooth)));
}

TEST(BluetoothTransport, OtherTypesAreRefused)
{
    BluetoothPrinterTransport transport;
    EXPECT_THROW(transport.discover(PrinterTransportType::usb, {}), ZorviError);
    EXPECT_NE(failureOf(transport.connect(UsbPrinterModel{"A", "", ""}, PrinterTransportType::usb)), "<no error>");
    EXPECT_NE(failureOf(transport.connect(UsbPrinterModel{"A", "", ""}, PrinterTransportType::bluetooth)), "<no error>");
}
