#include "core/printer/printer_error.h"
#include "platform/bluetooth_transport.h"
#include "support/event_loop.h"
#include "support/failure_text.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>

#include <gtest/gtest.h>

#include <memory>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

struct NoAdapter : ::testing::Test {
    void SetUp() override
    {
        if (BluetoothPrinterTransport::hasAdapter())
            GTEST_SKIP() << "this machine has a Bluetooth adapter; these tests cover machines without one";
    }
    // Limits far beyond the harness's own bound: a step that waited for one would be reported as stuck.
    BluetoothPrinterTransport transport{BluetoothPrinterTransport::Options{600s, 600s, 600s}};
};

} // namespace

TEST_F(NoAdapter, DiscoveryReportsOneErrorAndNoDevice)
{
    auto errors = std::make_shared<QStringList>();
    auto devices = std::make_shared<int>(0);
    auto scan = transport.discover(PrinterTransportType::bluetooth,
                                   {[devices](const FoundPrinter &) { ++*devices; },
                                    [errors](const QString &error) { errors->append(error); }});
    // Give a late second report the chance to show up.
    runReal(sleepReal(300ms));
    runReal(scan->cancel());
    drainPostedWork();
    ASSERT_EQ(errors->size(), 1) << errors->join('\n').toStdString();
    EXPECT_FALSE(errors->front().isEmpty());
    EXPECT_EQ(*devices, 0);
}

TEST_F(NoAdapter, ConnectFailsAtOnceAndSendNeedsAConnection)
{
    const std::string connect =
        failureText(transport.connect(BluetoothPrinterModel{"BT-58", "00:11:22:33:44:55"}, PrinterTransportType::bluetooth)).toStdString();
    EXPECT_NE(connect.find("no Bluetooth adapter"), std::string::npos) << connect;
    EXPECT_NE(connect.find("BT-58 (00:11:22:33:44:55)"), std::string::npos) << connect;

    EXPECT_EQ(failureText(transport.send({0x1b, 0x40}, PrinterTransportType::bluetooth)), "No Bluetooth printer is connected");
    EXPECT_TRUE(runReal(transport.disconnect(PrinterTransportType::bluetooth)));
}

TEST(BluetoothTransport, OtherTypesAreRefused)
{
    BluetoothPrinterTransport transport;
    EXPECT_THROW(transport.discover(PrinterTransportType::usb, {}), ZorviError);
    EXPECT_FALSE(failureText(transport.connect(UsbPrinterModel{"A", "", ""}, PrinterTransportType::usb)).isEmpty());
    EXPECT_FALSE(failureText(transport.connect(UsbPrinterModel{"A", "", ""}, PrinterTransportType::bluetooth)).isEmpty());
}

TEST(BluetoothTransport, DiscoveryKeepsClassicSerialPortDevicesAndPrinters)
{
    const QBluetoothAddress address(QStringLiteral("00:11:22:33:44:55"));
    const quint32 printerClass = (6u << 8) | (0x20u << 2); // imaging device, printer
    const quint32 phoneClass = 2u << 8;
    const QList<QBluetoothUuid> serialPort{QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort)};
    const QList<QBluetoothUuid> audio{QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::AudioSink)};

    struct Row {
        const char *name;
        quint32 deviceClass;
        QList<QBluetoothUuid> services;
        QBluetoothDeviceInfo::CoreConfigurations core;
        std::optional<QString> reportedName; // none: not reported
    };
    const Row rows[] = {
        {"BT-58", phoneClass, serialPort, QBluetoothDeviceInfo::BaseRateCoreConfiguration, QStringLiteral("BT-58")},
        {"MTP-II", printerClass, {}, QBluetoothDeviceInfo::BaseRateCoreConfiguration, QStringLiteral("MTP-II")},
        {"", printerClass, {}, QBluetoothDeviceInfo::BaseRateAndLowEnergyCoreConfiguration, QStringLiteral("00:11:22:33:44:55")},
        {"Headset", phoneClass, audio, QBluetoothDeviceInfo::BaseRateCoreConfiguration, std::nullopt},
        {"LE tag", printerClass, serialPort, QBluetoothDeviceInfo::LowEnergyCoreConfiguration, std::nullopt},
    };
    for (const Row &row : rows) {
        QBluetoothDeviceInfo info(address, QString::fromUtf8(row.name), row.deviceClass);
        info.setServiceUuids(row.services);
        info.setCoreConfigurations(row.core);
        const auto found = BluetoothPrinterTransport::foundPrinter(info);
        ASSERT_EQ(found.has_value(), row.reportedName.has_value()) << row.name;
        if (found) {
            EXPECT_EQ(found->name, *row.reportedName);
            EXPECT_EQ(found->address, "00:11:22:33:44:55");
        }
    }
}
