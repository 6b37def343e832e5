/*
 * Checks the test prints: the byte content of the short and long test pages, and how the printer
 * service sends them over USB, Bluetooth and network. A harness supplies a fake transport that
 * records calls and fails on demand, a clock that records waits, a log and a store. The
 * connectAndPrintTest tests show that it connects only when the target is not already active and
 * that it reports every failure as a connection error. The printLongTest tests show that an active
 * printer is required, that Bluetooth splits the page into segments with waits between them, and
 * that a network printer is reconnected for the send and then dropped. The DebugOrder tests check
 * the indented JSON dump and that it reaches the developer log only when that category's debug
 * output is on.
 */
#include "support/sample_printers.h"
#include "support/service_harness.h"
#include "ticket_expect.h"

#include "core/printer/debug_order.h"
#include "core/tickets/test_pages.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

// The short page the generator must produce: 15 + 9 + 1 bytes for the first line, 12 + 21 + 1 for
// the second, and 3 + 5 + 3 for the trailer, which makes 70 in all.
ByteList expectedShortPage()
{
    Expect e;
    e.cmd({0x1B, 0x24, 0x00, 0x00, 0x1B, 0x61, 0x31, 0x1B, 0x45, 0x01, 0x1D, 0x21, 0x11, 0x1C, 0x2E}).line(u"ZORVI POS"_qs);
    e.cmd({0x1B, 0x24, 0x00, 0x00, 0x1B, 0x45, 0x00, 0x1D, 0x21, 0x00, 0x1C, 0x2E}).line(u"Test Print Successful"_qs);
    e.cmd({0x1B, 0x64, 0x02}).lf(5).cmd({0x1D, 0x56, 0x30});
    return e.bytes;
}

// A service whose ESC/POS generator cannot be set up.
class GeneratorFailingProbe : public PrinterServiceProbe
{
public:
    using PrinterServiceProbe::PrinterServiceProbe;

protected:
    // Throwing here means a test reaches the generator failure only after the connection has been
    // made.
    ByteList _buildShortTestPage() const override { throw ZorviError(QStringLiteral("capability profile missing")); }
};

template<typename Service>
struct TestPrintFixtureT : ::testing::Test, ServiceHarnessT<Service> {
    // Brings the service to a connected printer, then clears the transport calls, clock waits and
    // log, so that each test checks only what its own action does.
    void connect(const Json &printer)
    {
        ASSERT_TRUE(this->run(this->service._connectToPrinterData(printer)));
        this->transport.calls.clear();
        this->clock.clearWaits();
        this->log.clear();
    }
};
using TestPrintFixture = TestPrintFixtureT<PrinterServiceProbe>;
using GeneratorFailureFixture = TestPrintFixtureT<GeneratorFailingProbe>;

} // namespace

TEST(TestPages, ShortPageIsTheSeventyGeneratorBytes)
{
    const ByteList page = tickets::buildShortTestPage();
    EXPECT_EQ(page.size(), 70u);
    EXPECT_EQ(page, expectedShortPage()) << readable(page);
}

TEST(TestPages, LongPageHasItsSectionsInOrder)
{
    std::vector<std::size_t> sections;
    Expect e;
    // Records the running byte count at each section boundary, so a mismatch points at the section
    // that differs.
    auto mark = [&] { sections.push_back(e.bytes.size()); };
    e.cmd({0x1B, 0x40, 0x1B, 0x61, 0x01});
    mark();
    e.cmd({0x1B, 0x21, 0x30}).line(u"ZORVI POS"_qs);
    mark();
    e.cmd({0x1B, 0x21, 0x00}).line(u"Long Print Test"_qs);
    mark();
    e.cmd({0x1B, 0x61, 0x00}).line(QString(32, u'-'));
    mark();
    // Each checkpoint line adds 31 bytes, so this block is 1431 + 124 = 1555 bytes and takes the
    // offset from 73 to 1628.
    for (int n = 1; n <= 40; ++n) {
        e.line(u"Line "_qs + QString::number(n) + u": ABCDEFGHIJKLMNOPQRSTUVWXYZ"_qs);
        if (n % 10 == 0)
            e.cmd({0x1B, 0x21, 0x08}).line(u"--- CHECKPOINT "_qs + QString::number(n) + u"/40 ---"_qs).cmd({0x1B, 0x21, 0x00});
    }
    mark();
    e.line(QString(32, u'-'));
    mark();
    e.cmd({0x1B, 0x61, 0x01}).line(u"Print test complete!"_qs);
    mark();
    e.lf(4);
    mark();
    e.cmd({0x1D, 0x56, 0x42, 0x00});
    mark();

    // 5, 13, 19, 36, 1431 numbered + 4 x 31 checkpoint, 33, 24, 4, 4.
    EXPECT_EQ(sections, (std::vector<std::size_t>{5, 18, 37, 73, 1628, 1661, 1685, 1689, 1693}));
    const ByteList page = tickets::buildLongTestPage();
    EXPECT_EQ(page.size(), 1693u);
    EXPECT_EQ(page, e.bytes) << readable(page);
}

TEST_F(TestPrintFixture, ShortTestOnTheActiveUsbPrinterSendsSeventyBytesWithoutConnecting)
{
    connect(usbPrinter());
    EXPECT_TRUE(run(service.connectAndPrintTest(usbPrinter())));
    // After connect() the USB printer is already active, so the only transport call is the send,
    // and there is no settle wait.
    EXPECT_EQ(transport.callNames(), QStringList{u"send:usb"_qs});
    EXPECT_EQ(transport.sentBytes(), expectedShortPage());
    EXPECT_TRUE(clock.waits().empty());
    EXPECT_FALSE(log.lines().join(u'\n').contains(u"connectPrinter"_qs));
    EXPECT_FALSE(store.stored(QString::fromLatin1(PrinterService::kConfigKey))) << "roles are neither restored nor stored";
}

TEST_F(TestPrintFixture, ShortTestOfAnUnreachablePrinterLogsAndSendsNothing)
{
    connect(usbPrinter());
    // failNext makes the next connect fail. By then the service has already disconnected the USB
    // printer, so it is left with no active type.
    transport.failNext(u"connect"_qs, u"host unreachable"_qs);
    EXPECT_FALSE(run(service.connectAndPrintTest(networkPrinter())));
    EXPECT_EQ(transport.callNames(), (QStringList{u"disconnect:usb"_qs, u"connect:network"_qs}));
    EXPECT_EQ(log.lines(), QStringList{u"Printer Connection Error: host unreachable"_qs});
    EXPECT_FALSE(service.activeType()) << "the previous printer was disconnected first";
}

TEST_F(GeneratorFailureFixture, GeneratorSetUpFailureEndsTheTestAfterConnecting)
{
    // The Bluetooth connect and its 500 ms wait both happen, then the generator error is logged as
    // a connection error. The printer stays active and connected; only the print is dropped.
    EXPECT_FALSE(run(service.connectAndPrintTest(bluetoothPrinter("BT-80"))));
    EXPECT_EQ(transport.callNames(), QStringList{u"connect:bluetooth"_qs});
    EXPECT_EQ(clock.waits(), std::vector<Milliseconds>{500ms});
    EXPECT_EQ(log.lines(), QStringList{u"Printer Connection Error: capability profile missing"_qs});
    EXPECT_EQ(service.activeType(), PrinterTransportType::bluetooth);
    EXPECT_TRUE(service.isConnected());
}

TEST_F(TestPrintFixture, ShortTestSendErrorIsAConnectionError)
{
    // A failed send during the short test is logged with the same connection-error prefix, and the
    // USB printer stays active.
    transport.failNext(u"send"_qs, u"paper out"_qs);
    EXPECT_FALSE(run(service.connectAndPrintTest(usbPrinter())));
    EXPECT_EQ(log.lines().last(), u"Printer Connection Error: paper out"_qs);
    EXPECT_EQ(service.activeType(), PrinterTransportType::usb);
}

TEST_F(TestPrintFixture, LongTestWithoutActivePrinterAborts)
{
    EXPECT_FALSE(run(service.printLongTest()));
    EXPECT_TRUE(transport.calls.empty());
    EXPECT_EQ(log.lines(), QStringList{u"[PrinterService] printLongTest: No active printer. Aborting."_qs});
}

TEST_F(TestPrintFixture, LongTestOnBluetoothGoesOutInFourSegments)
{
    connect(bluetoothPrinter("BT-80"));
    EXPECT_TRUE(run(service.printLongTest()));
    // The 1693 bytes go out as three 512-byte segments and a remaining 157, with a 20 ms wait
    // between segments and none after the last one.
    EXPECT_EQ(transport.sendSizes(), (std::vector<std::size_t>{512, 512, 512, 157}));
    EXPECT_EQ(transport.sentBytes(), tickets::buildLongTestPage());
    EXPECT_EQ(clock.waits(), (std::vector<Milliseconds>{20ms, 20ms, 20ms}));
    const QStringList lines = log.lines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], u"[PrinterService] printLongTest: building raw ESC/POS bytes..."_qs);
    EXPECT_EQ(lines[1], u"[PrinterService] printLongTest: 1693 raw bytes built. Sending..."_qs);
    EXPECT_EQ(lines[2], u"[PrinterService] _sendBytes: start. type=PrinterTransportType.bluetooth totalBytes=1693"_qs);
    EXPECT_EQ(lines.last(), u"[PrinterService] _sendBytes: all bytes sent successfully!"_qs);
}

TEST_F(TestPrintFixture, LongTestSendErrorIsLoggedAndKeepsThePrinter)
{
    connect(bluetoothPrinter("BT-80"));
    // failAfter with 1 lets one send through and fails the second, which is still recorded. Both
    // _sendBytes and printLongTest log the error, and the printer stays the active type but is no
    // longer connected.
    transport.failAfter(u"send"_qs, 1, u"link lost"_qs);
    EXPECT_FALSE(run(service.printLongTest()));
    EXPECT_EQ(transport.sendSizes(), (std::vector<std::size_t>{512, 512}));
    EXPECT_EQ(log.lines().mid(log.lines().size() - 2),
              (QStringList{u"[PrinterService] _sendBytes ERROR: link lost"_qs, u"[PrinterService] printLongTest ERROR: link lost"_qs}));
    EXPECT_EQ(service.activeType(), PrinterTransportType::bluetooth);
    EXPECT_FALSE(service.isConnected());
}

TEST_F(TestPrintFixture, LongTestAfterANetworkShortTestReconnectsAndDropsTheSocket)
{
    // A network short test does not keep its socket open: the long test connects again, sends all
    // 1693 bytes in one piece, disconnects, and records waits of 500 ms and 250 ms.
    ASSERT_TRUE(run(service.connectAndPrintTest(networkPrinter())));
    transport.calls.clear();
    clock.clearWaits();
    EXPECT_TRUE(run(service.printLongTest()));
    EXPECT_EQ(transport.callNames(), (QStringList{u"connect:network"_qs, u"send:network"_qs, u"disconnect:network"_qs}));
    EXPECT_EQ(transport.sendSizes(), std::vector<std::size_t>{1693});
    EXPECT_EQ(clock.waits(), (std::vector<Milliseconds>{500ms, 250ms}));
}

namespace {

QStringList g_devLog;
// Keeps only messages of the zorvi.devlog category, so other Qt output during the test does not
// disturb the check.
void captureDevLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (QByteArray(context.category) == "zorvi.devlog")
        g_devLog << message;
}

} // namespace

TEST(DebugOrder, IndentedJsonKeepsMemberOrder)
{
    EXPECT_EQ(debugOrderText(Json::object()), u"{}"_qs);
    // The dump must keep the member order from the parse, so unique, persons and location print in
    // that order and are not sorted.
    const Json order = Json::parse(R"({"unique":"7","persons":[{"items":[]},{"name":"Ana"}],"location":{}})");
    EXPECT_EQ(debugOrderText(order), QStringLiteral("{\n"
                                                    "  \"unique\": \"7\",\n"
                                                    "  \"persons\": [\n"
                                                    "    {\n"
                                                    "      \"items\": []\n"
                                                    "    },\n"
                                                    "    {\n"
                                                    "      \"name\": \"Ana\"\n"
                                                    "    }\n"
                                                    "  ],\n"
                                                    "  \"location\": {}\n"
                                                    "}"));
}

TEST(DebugOrder, RecordGoesToTheDeveloperLogOnlyWhenEnabled)
{
    g_devLog.clear();
    // The previous handler is saved and restored afterwards, so later tests get normal Qt logging.
    const QtMessageHandler previous = qInstallMessageHandler(captureDevLog);
    debugOrder(Json{{"unique", "7"}});
    EXPECT_TRUE(g_devLog.isEmpty()) << "silent by default";

    // Turns on debug output for that category only around the second call; the rules are reset
    // straight after, so the setting does not carry into other tests.
    QLoggingCategory::setFilterRules(QStringLiteral("zorvi.devlog.debug=true"));
    debugOrder(Json{{"unique", "7"}});
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);

    EXPECT_EQ(g_devLog, QStringList{u"DEBUG_ORDER_FULL {\n  \"unique\": \"7\"\n}"_qs});
}
