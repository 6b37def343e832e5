/*
 * Exercises the printer service's internal helpers directly through PrinterServiceProbe. It covers
 * record normalisation and keys, transport models, the operation queue, connect and disconnect,
 * and sending bytes per transport. Static helpers are tested without a fixture; ServiceFixture
 * gives the other tests the harness's service, fake transport, virtual clock and log. Connect and
 * send tests usually connect first, then clear transport calls, clock waits and log lines, so each
 * assertion sees only the step under test. Log lines are compared verbatim, so any change to the
 * service's messages must be made here too.
 */
#include "support/event_loop.h"
#include "support/fake_transport.h"
#include "support/memory_store.h"
#include "support/printer_service_probe.h"
#include "support/sample_printers.h"
#include "support/service_harness.h"

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

struct ServiceFixture : ::testing::Test, ServiceHarness {
};

} // namespace

// --- Records ---

TEST(PrinterRecords, NormalisationFillsDefaultsKeepsOrderAndTextForms)
{
    struct Row {
        Json input;
        PrinterData expected;
    };
    // An absent or null name and type take "Unknown Printer" and bluetooth, but empty strings are
    // kept as empty. Numbers and booleans become their text form, and unknown keys are dropped.
    const Row rows[] = {
        {Json::object(), {"Unknown Printer", "", "bluetooth", "", ""}},
        {Json{{"name", nullptr}, {"type", nullptr}}, {"Unknown Printer", "", "bluetooth", "", ""}},
        {Json{{"name", ""}, {"type", ""}}, {"", "", "", "", ""}},
        {Json{{"productId", 7}, {"vendorId", 1208}, {"type", "usb"}, {"extra", "x"}}, {"Unknown Printer", "", "usb", "1208", "7"}},
        {Json{{"name", true}, {"address", false}, {"vendorId", 1.5}}, {"true", "false", "bluetooth", "1.5", ""}},
    };
    for (const Row &row : rows) {
        const PrinterData data = PrinterServiceProbe::_normalizePrinterData(row.input);
        EXPECT_EQ(data, row.expected) << row.input.dump();
        // Normalising a record's own JSON must give the same record back, so the text forms stay
        // stable over a round trip.
        EXPECT_EQ(PrinterServiceProbe::_normalizePrinterData(data.toJson()), data) << "normalising twice";
    }
    // toJson emits all five fields in this fixed order, whatever order the input used.
    EXPECT_EQ(PrinterData({"A", "b", "usb", "1", "2"}).toJson().dump(),
              R"({"name":"A","address":"b","type":"usb","vendorId":"1","productId":"2"})");
}

// Type text maps only on an exact lowercase match; anything else resolves to bluetooth. The key is
// type|address|vendorId|productId built from the type text as given, not the resolved type, and it
// leaves the name out. For example, "USB" with address "a" gives "USB|a||".
TEST(PrinterRecords, TypeResolutionIsExactAndKeyIgnoresName)
{
    const std::pair<const char *, PrinterTransportType> rows[] = {
        {"usb", PrinterTransportType::usb},          {"network", PrinterTransportType::network},
        {"bluetooth", PrinterTransportType::bluetooth}, {"USB", PrinterTransportType::bluetooth},
        {"Network", PrinterTransportType::bluetooth}, {"", PrinterTransportType::bluetooth},
    };
    for (const auto &[text, type] : rows) {
        const PrinterData data = PrinterServiceProbe::_normalizePrinterData(Json{{"type", text}, {"address", "a"}});
        EXPECT_EQ(PrinterServiceProbe::_resolvePrinterType(data), type) << text;
        EXPECT_EQ(PrinterServiceProbe::_printerKey(data), QString::fromUtf8(text) + "|a||");
    }
    const auto a = PrinterServiceProbe::_normalizePrinterData(Json{{"name", "A"}, {"address", "x"}, {"type", "usb"}});
    const auto b = PrinterServiceProbe::_normalizePrinterData(Json{{"name", "B"}, {"address", "x"}, {"type", "usb"}});
    EXPECT_EQ(PrinterServiceProbe::_printerKey(a), PrinterServiceProbe::_printerKey(b));
    // An empty map's key comes entirely from the defaults: bluetooth and three empty fields.
    EXPECT_EQ(PrinterServiceProbe::_printerKey(PrinterServiceProbe::_normalizePrinterData(Json::object())), "bluetooth|||");
}

// The expected network model takes the address plus fixed values of 9100 and 5000 ms. The USB
// model takes the name and both ids, and the Bluetooth model takes the name and the address.
TEST(PrinterRecords, ModelsPerTransport)
{
    const auto net = PrinterServiceProbe::_normalizePrinterData(networkPrinter("10.0.0.5"));
    EXPECT_EQ(PrinterServiceProbe::_buildPrinterModel(net, PrinterTransportType::network),
              PrinterModel(NetworkPrinterModel{"10.0.0.5", 9100, 5000ms}));
    const auto usb = PrinterServiceProbe::_normalizePrinterData(Json{{"name", "U"}, {"vendorId", "1"}, {"productId", "2"}});
    EXPECT_EQ(PrinterServiceProbe::_buildPrinterModel(usb, PrinterTransportType::usb),
              PrinterModel(UsbPrinterModel{QString("U"), QString("1"), QString("2")}));
    const auto bt = PrinterServiceProbe::_normalizePrinterData(bluetoothPrinter());
    EXPECT_EQ(PrinterServiceProbe::_buildPrinterModel(bt, PrinterTransportType::bluetooth),
              PrinterModel(BluetoothPrinterModel{QString("BT-58"), "00:11:22:33:44:55"}));
}

// --- Queue ---

namespace {

// Records start and end around a virtual delay and throws after the end when asked, so the queue
// test can see whether operations overlap and whether one failure stops the rest.
Task<bool> step(Clock &clock, QStringList &trace, QString name, Milliseconds wait, bool fail)
{
    trace << name + " start";
    co_await clock.delay(wait);
    trace << name + " end";
    if (fail)
        throw ZorviError(name + " failed");
    co_return true;
}

} // namespace

// A fails only after its 300 ms, yet B and C still run, and neither starts before the previous one
// has ended. A's error reaches only A's own caller.
TEST_F(ServiceFixture, QueueRunsOperationsOneAtATimeAndIsolatesErrors)
{
    QStringList trace;
    auto first = service._enqueuePrinterOperation([&] { return step(clock, trace, "A", 300ms, true); });
    auto second = service._enqueuePrinterOperation([&] { return step(clock, trace, "B", 10ms, false); });
    auto third = service._enqueuePrinterOperation([&] { return step(clock, trace, "C", 10ms, false); });

    EXPECT_THROW(run(std::move(first)), ZorviError);
    EXPECT_TRUE(run(std::move(second)));
    EXPECT_TRUE(run(std::move(third)));
    EXPECT_EQ(trace, QStringList({"A start", "A end", "B start", "B end", "C start", "C end"}));
}

// None of the operations ever suspends, so the queue must pass from one to the next 20000 times in
// a row; each must run and return true.
TEST_F(ServiceFixture, QueueSurvivesALongBurstOfOperationsThatNeverSuspend)
{
    std::vector<Task<bool>> tasks;
    int ran = 0;
    for (int i = 0; i < 20000; ++i)
        tasks.push_back(service._enqueuePrinterOperation([&ran]() -> Task<bool> {
            ++ran;
            co_return true;
        }));
    for (auto &task : tasks)
        EXPECT_TRUE(run(std::move(task)));
    EXPECT_EQ(ran, 20000);
}

// --- Connecting ---

TEST_F(ServiceFixture, ConnectReuseSwitchAndReconnectTable)
{
    struct Row {
        const char *what;
        Json printer;
        QStringList expectedCalls;
        std::vector<Milliseconds> expectedWaits;
    };
    // The rows run in order on one service, each starting from the printer the previous row left
    // active. USB with the same key is reused without any call, even under another name. A
    // different type disconnects the old printer first, and the same network printer is always
    // reconnected. Every real connect waits 500 ms.
    const Row rows[] = {
        {"first usb connect", usbPrinter("EPSON TM-T20"), {"connect:usb"}, {500ms}},
        {"same usb printer again: reused", usbPrinter("EPSON TM-T20"), {}, {}},
        {"same key, other name: reused", Json{{"name", "Other"}, {"address", "::EPSON TM-T20"}, {"type", "usb"}}, {}, {}},
        {"network printer: switch", networkPrinter(), {"disconnect:usb", "connect:network"}, {500ms}},
        {"same network printer: reconnect", networkPrinter(), {"disconnect:network", "connect:network"}, {500ms}},
        {"bluetooth printer: switch", bluetoothPrinter(), {"disconnect:network", "connect:bluetooth"}, {500ms}},
        {"same bluetooth printer: reused", bluetoothPrinter(), {}, {}},
    };
    for (const Row &row : rows) {
        transport.calls.clear();
        clock.clearWaits();
        EXPECT_TRUE(run(service._connectToPrinterData(row.printer))) << row.what;
        EXPECT_EQ(transport.callNames(), row.expectedCalls) << row.what;
        EXPECT_EQ(clock.waits(), row.expectedWaits) << row.what;
        EXPECT_TRUE(service.isConnected()) << row.what;
    }
    // The name comes from the last row's Bluetooth printer, and no row logged anything.
    EXPECT_EQ(service.activePrinterName(), "BT-58");
    EXPECT_TRUE(log.lines().isEmpty());
}

// The old USB printer is disconnected before the network connect fails, so the service ends with
// no active type and the default name.
TEST_F(ServiceFixture, ConnectErrorPropagatesAndKeepsStateAfterTheSwitch)
{
    run(service._connectToPrinterData(usbPrinter("EPSON TM-T20")));
    transport.failNext("connect", "printer offline");
    EXPECT_THROW(run(service._connectToPrinterData(networkPrinter())), ZorviError);
    EXPECT_FALSE(service.activeType().has_value()) << "the previous printer was disconnected before the failure";
    EXPECT_EQ(service.activePrinterName(), "Unknown Printer");
}

// A disconnect failure during a same-printer reconnect is swallowed without a log line, unlike an
// explicit disconnect.
TEST_F(ServiceFixture, ReconnectIgnoresDisconnectErrorsOfTheSameNetworkPrinterSilently)
{
    run(service._connectToPrinterData(networkPrinter()));
    transport.failNext("disconnect", "socket already closed");
    EXPECT_TRUE(run(service._connectToPrinterData(networkPrinter())));
    EXPECT_TRUE(log.lines().isEmpty());
}

// An explicit disconnect logs a failure as a warning yet still clears the active printer. A second
// call with nothing active touches no transport.
TEST_F(ServiceFixture, DisconnectWarnsOnErrorAndClearsTheActivePrinter)
{
    run(service._connectToPrinterData(usbPrinter("EPSON TM-T20")));
    transport.failNext("disconnect", "device gone");
    run(service._disconnectActivePrinter());
    EXPECT_EQ(log.lines(), QStringList({"[PrinterService] disconnect warning: device gone"}));
    EXPECT_FALSE(service.activeType());
    EXPECT_FALSE(service.isConnected());
    transport.calls.clear();
    run(service._disconnectActivePrinter());
    EXPECT_TRUE(transport.calls.empty()) << "nothing to disconnect";
}

// Expected names, in turn: the default before any connect, the address for the network sample, the
// normalised default for an unnamed USB record, and then the USB name.
TEST_F(ServiceFixture, ActivePrinterNameTable)
{
    EXPECT_EQ(service.activePrinterName(), "Unknown Printer");
    run(service._connectToPrinterData(networkPrinter("192.0.2.7")));
    EXPECT_EQ(service.activePrinterName(), "192.0.2.7");
    run(service._connectToPrinterData(Json{{"type", "usb"}, {"address", "x"}}));
    EXPECT_EQ(service.activePrinterName(), "Unknown Printer") << "a usb record without a name normalises to Unknown Printer";
    run(service._connectToPrinterData(usbPrinter("TM")));
    EXPECT_EQ(service.activePrinterName(), "TM");
}

// --- Sending ---

TEST_F(ServiceFixture, SendWithoutActivePrinterAbortsQuietly)
{
    // With no active printer, a send logs one line and returns normally without any transport
    // call.
    run(service._sendBytes({1, 2, 3}));
    EXPECT_EQ(log.lines(), QStringList({"[PrinterService] _sendBytes: NO active printer. Aborting."}));
    EXPECT_TRUE(transport.calls.empty());
}

// A connected USB printer gets the whole 10000-byte job in one send, with no wait, and stays
// connected.
TEST_F(ServiceFixture, UsbJobGoesInOneCallAndStaysConnected)
{
    run(service._connectToPrinterData(usbPrinter("EPSON TM-T20")));
    transport.calls.clear();
    clock.clearWaits();
    run(service._sendBytes(ByteList(10000, 0x41)));
    EXPECT_EQ(transport.sendSizes(), std::vector<std::size_t>({10000}));
    EXPECT_TRUE(service.isConnected());
    EXPECT_TRUE(clock.waits().empty());
    EXPECT_EQ(log.lines(), QStringList({
                               "[PrinterService] _sendBytes: start. type=PrinterTransportType.usb totalBytes=10000",
                               "[PrinterService] _sendBytes: already connected, skipping connect() call.",
                               "[PrinterService] _sendBytes: USB/Network — sending 10000 bytes at once.",
                               "[PrinterService] _sendBytes: done.",
                           }));
}

// After a network job the service waits 250 ms and disconnects, so the next job reconnects first
// with its 500 ms settle. The injected disconnect failure on the second job adds no log line.
TEST_F(ServiceFixture, NetworkJobDisconnectsAfterwardsAndTheNextJobReconnects)
{
    run(service._connectToPrinterData(networkPrinter()));
    transport.calls.clear();
    clock.clearWaits();
    run(service._sendBytes({1, 2}));
    EXPECT_EQ(transport.callNames(), QStringList({"send:network", "disconnect:network"}));
    EXPECT_EQ(clock.waits(), std::vector<Milliseconds>({250ms}));
    EXPECT_FALSE(service.isConnected());

    log.clear();
    transport.calls.clear();
    clock.clearWaits();
    transport.failNext("disconnect", "ignored");
    run(service._sendBytes({3}));
    EXPECT_EQ(transport.callNames(), QStringList({"connect:network", "send:network", "disconnect:network"}));
    EXPECT_EQ(clock.waits(), std::vector<Milliseconds>({500ms, 250ms}));
    EXPECT_EQ(log.lines(), QStringList({
                               "[PrinterService] _sendBytes: start. type=PrinterTransportType.network totalBytes=1",
                               "[PrinterService] _sendBytes: not connected — calling connect()",
                               "[PrinterService] _sendBytes: connect() returned. Waiting 500ms for socket stabilization...",
                               "[PrinterService] _sendBytes: socket stable. Proceeding to send.",
                               "[PrinterService] _sendBytes: USB/Network — sending 1 bytes at once.",
                               "[PrinterService] _sendBytes: done.",
                               "[PrinterService] _sendBytes: Auto-disconnecting network printer to free POS socket.",
                           }));
}

// Bluetooth payloads up to 512 bytes go out in one send without a pause; larger ones are split
// into 512-byte segments. For example, 513 bytes gives segments of 512 and 1, two chunk lines and
// one 20 ms wait. An empty payload still makes a single send of zero bytes.
TEST_F(ServiceFixture, BluetoothChunkingTable)
{
    struct Row {
        std::size_t size;
        std::vector<std::size_t> segments;
        std::vector<Milliseconds> waits;
        QStringList lines;
    };
    const Row rows[] = {
        {0, {0}, {}, {"[PrinterService] _sendBytes: small payload (0 bytes) — sending in one call."}},
        {512, {512}, {}, {"[PrinterService] _sendBytes: small payload (512 bytes) — sending in one call."}},
        {513, {512, 1}, {20ms},
         {"[PrinterService] _sendBytes: large payload — chunking into 2 × 512-byte segments.",
          "[PrinterService] _sendBytes: chunk 1/2 (512 bytes)", "[PrinterService] _sendBytes: chunk 2/2 (1 bytes)"}},
        {1024, {512, 512}, {20ms},
         {"[PrinterService] _sendBytes: large payload — chunking into 2 × 512-byte segments.",
          "[PrinterService] _sendBytes: chunk 1/2 (512 bytes)", "[PrinterService] _sendBytes: chunk 2/2 (512 bytes)"}},
    };
    run(service._connectToPrinterData(bluetoothPrinter()));
    for (const Row &row : rows) {
        transport.calls.clear();
        clock.clearWaits();
        log.clear();
        ByteList bytes(row.size);
        // Fills with a repeating 0..255 pattern, so a misordered or dropped segment shows up in
        // sentBytes.
        for (std::size_t i = 0; i < row.size; ++i)
            bytes[i] = static_cast<int>(i % 256);
        run(service._sendBytes(bytes));
        EXPECT_EQ(transport.sendSizes(), row.segments) << row.size;
        EXPECT_EQ(transport.sentBytes(), bytes) << row.size;
        EXPECT_EQ(clock.waits(), row.waits) << row.size;
        QStringList expected{QStringLiteral("[PrinterService] _sendBytes: start. type=PrinterTransportType.bluetooth totalBytes=%1").arg(row.size),
                             "[PrinterService] _sendBytes: already connected, skipping connect() call."};
        expected << row.lines << "[PrinterService] _sendBytes: all bytes sent successfully!";
        EXPECT_EQ(log.lines(), expected) << row.size;
    }
}

// The expected sizes show two sends, the second failing, so the 1500-byte job stops before its
// third segment. The connection is marked down, but the active type stays bluetooth. The last
// chunk line logged is 2/3.
TEST_F(ServiceFixture, BluetoothSendErrorOnSecondSegmentStopsTheJob)
{
    run(service._connectToPrinterData(bluetoothPrinter()));
    transport.calls.clear();
    log.clear();
    transport.failAfter("send", 1, "link lost");
    EXPECT_THROW(run(service._sendBytes(ByteList(1500, 7))), ZorviError);
    EXPECT_EQ(transport.sendSizes(), std::vector<std::size_t>({512, 512}));
    EXPECT_FALSE(service.isConnected());
    EXPECT_EQ(service.activeType(), PrinterTransportType::bluetooth) << "the active printer stays set";
    EXPECT_EQ(log.lines().last(), "[PrinterService] _sendBytes ERROR: link lost");
    EXPECT_EQ(log.lines().at(log.lines().size() - 2), "[PrinterService] _sendBytes: chunk 2/3 (512 bytes)");
}
