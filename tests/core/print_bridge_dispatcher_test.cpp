#include "support/event_loop.h"
#include "support/fake_transport.h"
#include "support/memory_store.h"
#include "support/printer_service_probe.h"
#include "support/recording_page.h"
#include "support/sample_printers.h"

#include "core/escpos/cash_drawer.h"
#include "core/printer/printer_error.h"
#include "core/printer/printer_service.h"
#include "core/shell/print_bridge_dispatcher.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

// The exact script that calls `name` with the one JSON argument `argument`.
QString call(const char *name, const char *argument)
{
    return QStringLiteral("if (typeof window.%1 === \"function\") {\n  window.%1(%2);\n}\n")
        .arg(QString::fromUtf8(name), QString::fromUtf8(argument));
}

QString status(bool value) { return call("onPrinterStatusUpdated", value ? "true" : "false"); }
QString connection(bool value) { return call("onPrinterConnectionChanged", value ? "true" : "false"); }

QString raw(const QString &message) { return QStringLiteral("PrintBridge raw message: ") + message; }
QString action(const char *text) { return QStringLiteral("PrintBridge action: ") + QString::fromUtf8(text); }
QString unknown(const char *text) { return QStringLiteral("PrintBridge received unknown action: ") + QString::fromUtf8(text); }
// The error line and the trace line of the failure path.
QStringList failed(const char *action, const char *error, const char *step)
{
    return {QStringLiteral("PrintBridge Error (%1): %2").arg(QString::fromUtf8(action), QString::fromUtf8(error)),
            QStringLiteral("PrintBridge stack: #0 %1 <- #1 PrintBridge._handleBridgeMessage(%2)")
                .arg(QString::fromUtf8(step), QString::fromUtf8(action))};
}
const QString kBlocked = QStringLiteral("PrintBridge blocked outside allowed Zorvi domain.");
const QString kNonMap = QStringLiteral("PrintBridge received a non-map payload.");
const QString kConnecting = QStringLiteral("[PrinterService] connectPrinter: connecting to Caja (usb-1)");
const QString kReady = QStringLiteral("[PrinterService] connectPrinter: ready. connected=true");

// As the page sends it: members out of the record's order, an extra member, nested values.
const QString kPrinter = QStringLiteral(R"({"type":"usb","name":"Caja","extra":[1,{"b":2,"a":1}],"address":"usb-1"})");
const QString kCajaRecord = QStringLiteral(R"({"name":"Caja","address":"usb-1","type":"usb","vendorId":"","productId":""})");

QString roleUpdated(const char *role, bool success, const QString &printer)
{
    return call("onPrinterRoleUpdated", QStringLiteral(R"({"role":"%1","success":%2,"printer":%3})")
                                            .arg(QString::fromUtf8(role), success ? "true" : "false", printer)
                                            .toUtf8()
                                            .constData());
}

// A printer that stopped at the end of its roll, as DLE EOT answers it.
PrinterCondition paperOut()
{
    escpos::PrinterStatus status;
    status.online = false;
    status.coverOpen = false;
    status.paper = escpos::PaperLevel::Out;
    status.fault = escpos::PrinterFault::None;
    status.drawerPinHigh = false;
    return PrinterCondition{status, {}};
}
const char *const kCocinaOutOfPaper = R"({"role":"kitchen","printer":"Cocina","answered":true,"canPrint":false,"online":false,)"
                                      R"("coverOpen":false,"paper":"out","fault":"none","drawerPinHigh":false,"problem":"out of paper"})";

// One page, one printer service and one dispatcher, as the web view page holds them.
struct Harness {
    VirtualClock clock;
    FakeTransport transport{&clock};
    MemoryStore store;
    MemoryLogSink log;
    PrinterServiceProbe service{transport, store.provider(), clock, log};
    RecordingPage page{&clock};
    PrintBridgeDispatcher dispatcher{page, service, clock, log, ZorviDomainPolicy(QStringLiteral("zorvi.mx"), {}, {})};

    Harness() { dispatcher.setLastAllowedUri(Uri::tryParse(u"https://app.zorvi.mx/pos")); }
    Harness(const Harness &) = delete;

    // Operations that outlive their answers run to their ends, and no timer outlives its work.
    ~Harness()
    {
        try {
            runVirtual(clock, service.queueDrained());
        } catch (const std::exception &error) {
            ADD_FAILURE() << "the queue did not drain: " << error.what();
        }
        EXPECT_FALSE(clock.hasPendingTimers()) << "a timer outlived its work";
    }

    void handle(const QString &message) { runVirtual(clock, dispatcher._handleBridgeMessage(message)); }
};

struct MessageCase {
    const char *title;
    QString message;
    // The action the log names after the raw message; null for a message that never gets that far.
    // The runner expects these two lines first, then `logs`.
    const char *action;
    QStringList logs;
    QStringList scripts;
    std::function<void(Harness &)> arrange = {};
    std::function<void(Harness &)> check = {};
};

std::vector<MessageCase> messageCases()
{
    const QString deep = QStringLiteral(R"({"action":"printTicket","order":%1})").arg(QString(100, u'[') + QString(100, u']'));
    const QString connectKds = QStringLiteral(R"({"action":"connectPrinter","role":"KDS","printer":%1})").arg(kPrinter);
    const QString connectBar = QStringLiteral(R"({"action":"connectPrinter","role":"bar","printer":%1})").arg(kPrinter);
    const QString connectTicket = QStringLiteral(R"({"action":"connectPrinter","role":"ticket","printer":%1})").arg(kPrinter);
    const QString setCustomer = QStringLiteral(R"({"action":"setPrinterRole","role":"Customer","printer":%1})").arg(kPrinter);
    const QString setBar = QStringLiteral(R"({"action":"setPrinterRole","role":"bar","printer":%1})").arg(kPrinter);
    const auto q = [](const char *text) { return QString::fromUtf8(text); };
    // A printer name that tries to end the string, the call and the script element, with a line
    // separator and a lone surrogate as a page can post them.
    const QString hostile = QStringLiteral(R"({"action":"setPrinterRole","role":"kitchen","printer":{"name":"</script>)")
        + QChar(0x2028) + QStringLiteral(R"(\");alert(1)//)") + QChar(0xD800) + QStringLiteral(R"("}})");
    // JSON.stringify writes lone surrogates as escapes; a pair and an escaped backslash stay.
    const QString halves = QStringLiteral(
        R"({"action":"setPrinterRole","role":"kitchen","printer":{"name":"Caf\ud83d \udc00 \ud83d\ude00 \\ud800"}})");
    const QString halvesEcho = QStringLiteral(R"({"name":"Caf)") + QChar(0xFFFD) + u' ' + QChar(0xFFFD) + u' '
        + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral(R"( \\ud800"})");
    const auto closeGate = [](Harness &h) { h.dispatcher.setLastAllowedUri(std::nullopt); };

    return {
        // The domain gate.
        {"gate closed after a refused navigation, even for a ping", q(R"({"action":"__bridgePing"})"), nullptr, {kBlocked}, {status(false)},
         closeGate},
        {"gate closed when the recorded page is outside the domain", q(R"({"action":"getPrinters"})"), nullptr, {kBlocked}, {status(false)},
         [](Harness &h) { h.dispatcher.setLastAllowedUri(Uri::tryParse(u"https://zorvi.mx.evil.com/")); }},
        {"gate closed when the page now shows another site", q(R"({"action":"getPrinters"})"), nullptr, {kBlocked}, {status(false)},
         [](Harness &h) { h.page.current = QStringLiteral("https://evil.com/"); }},
        {"gate open when the page now shows another allowed page", q(R"({"action":"__bridgePing"})"),
         "__bridgePing", {QStringLiteral("PrintBridge ping received.")},
         {},
         [](Harness &h) { h.page.current = QStringLiteral("https://app.zorvi.mx/orders"); }},
        {"gate open on the local machine", q(R"({"action":"__bridgePing"})"),
         "__bridgePing", {QStringLiteral("PrintBridge ping received.")},
         {},
         [](Harness &h) { h.dispatcher.setLastAllowedUri(Uri::tryParse(u"http://localhost:5173/")); }},

        // Decoding.
        {"not JSON at all", q("PrintBridge"), nullptr,
         QStringList{raw(q("PrintBridge"))}
             + failed("null",
                      "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - "
                      "invalid literal; last read: 'P'",
                      "JSON decoding of the message"),
         {status(false)}},
        {"a JSON array", q(R"([{"action":"getPrinters"}])"), nullptr, {raw(q(R"([{"action":"getPrinters"}])")), kNonMap}, {status(false)}},
        {"a JSON number", q("5"), nullptr, {raw(q("5")), kNonMap}, {status(false)}},
        {"a JSON string", q(R"("getPrinters")"), nullptr, {raw(q(R"("getPrinters")")), kNonMap}, {status(false)}},
        {"nested without bound", deep, nullptr,
         QStringList{raw(deep)} + failed("null", "message nested deeper than 64 levels", "JSON decoding of the message"),
         {status(false)}},

        // Actions that are none of ours.
        {"a number as action", q(R"({"action":5})"), "5", {unknown("5")}, {status(false)}},
        {"no action", q(R"({"printer":{}})"), "null", {unknown("null")}, {status(false)}},
        {"a null action", q(R"({"action":null})"), "null", {unknown("null")}, {status(false)}},
        {"names are case-sensitive", q(R"({"action":"GetPrinters"})"),
         "GetPrinters", {unknown("GetPrinters")},
         {status(false)}},
        {"ping", q(R"({"action":"__bridgePing"})"),
         "__bridgePing", {QStringLiteral("PrintBridge ping received.")},
         {}},

        // Listing.
        {"getPrinters with nothing found", q(R"({"action":"getPrinters"})"),
         "getPrinters", {},
         {call("onLocalPrintersReceived", R"("[]")")}},
        {"getPrinters with a network and a USB printer found", q(R"({"action":"getPrinters"})"),
         "getPrinters", {},
         {call("onLocalPrintersReceived",
               R"("[{\"name\":\"Cocina\",\"address\":\"10.0.0.9\",\"type\":\"network\",\"vendorId\":\"\",\"productId\":\"\"},)"
               R"({\"name\":\"Caja \\\"1\\\"\",\"address\":\"1208:3605:Caja \\\"1\\\"\",\"type\":\"usb\",\"vendorId\":\"1208\",\"productId\":\"3605\"}]")")},
         [](Harness &h) {
             h.transport.discoverHandler = [](PrinterTransportType type, DiscoveryHandlers handlers) -> std::unique_ptr<DiscoveryScan> {
                 if (type == PrinterTransportType::network)
                     handlers.onDevice(FoundPrinter{"Cocina", "10.0.0.9", "", ""});
                 if (type == PrinterTransportType::usb)
                     handlers.onDevice(FoundPrinter{"Caja \"1\"", "", "1208", "3605"});
                 return finishedScan();
             };
         }},
        {"getPrinterRoles with nothing assigned", q(R"({"action":"getPrinterRoles"})"),
         "getPrinterRoles", {},
         {call("onPrinterRolesReceived", R"({"ticket":null,"kitchen":null})")}},
        {"getPrinterRoles with a stored kitchen printer", q(R"({"action":"getPrinterRoles"})"),
         "getPrinterRoles", {},
         {call("onPrinterRolesReceived",
               R"({"ticket":null,"kitchen":{"name":"K","address":"10.0.0.9","type":"network","vendorId":"","productId":""}})")},
         [](Harness &h) {
             h.store.values[kConfiguredPrintersKey] = R"({"cocina":{"name":"K","address":"10.0.0.9","type":"network"}})";
         }},
        {"getPrinterRoles when the store cannot be read", q(R"({"action":"getPrinterRoles"})"),
         "getPrinterRoles", failed("getPrinterRoles", "disk gone", "PrinterService.getConfiguredPrinters"),
         {status(false)},
         [](Harness &h) { h.store.failRead = QStringLiteral("disk gone"); }},

        // Connecting.
        {"connectPrinter without printer", q(R"({"action":"connectPrinter","role":"kitchen"})"),
         "connectPrinter", {},
         {connection(false)}},
        {"connectPrinter with a list as printer", q(R"({"action":"connectPrinter","printer":[1]})"),
         "connectPrinter", {},
         {connection(false)}},
        {"connectPrinter for an alias role in capitals", connectKds,
         "connectPrinter", {kConnecting, kReady},
         {connection(true), roleUpdated("kitchen", true, kPrinter)},
         {},
         [kCaja = kCajaRecord](Harness &h) {
             EXPECT_EQ(h.store.stored(kConfiguredPrintersKey), QStringLiteral(R"({"kitchen":%1})").arg(kCaja));
         }},
        {"connectPrinter with a role that names none", connectBar,
         "connectPrinter", {kConnecting, kReady},
         {connection(true)},
         {},
         [](Harness &h) { EXPECT_EQ(h.store.stored(kConfiguredPrintersKey), std::nullopt); }},
        {"connectPrinter whose connect fails", connectTicket,
         "connectPrinter", {kConnecting,
          QStringLiteral("[PrinterService] connectPrinter ERROR: cable unplugged")},
         {connection(false), roleUpdated("ticket", false, q("null"))},
         [](Harness &h) { h.transport.failNext(QStringLiteral("connect"), QStringLiteral("cable unplugged")); },
         [](Harness &h) { EXPECT_EQ(h.store.stored(kConfiguredPrintersKey), QStringLiteral("{}")); }},
        {"connectPrinter whose first answer the web view refuses", connectKds,
         "connectPrinter", QStringList{kConnecting, kReady}
             + failed("connectPrinter", "web view refused the script", "PrintBridge._notifyPrinterConnection"),
         {connection(false)},
         [](Harness &h) { h.page.refuseScripts = 1; }},

        // Roles.
        {"setPrinterRole for an alias role", setCustomer,
         "setPrinterRole", {},
         {roleUpdated("ticket", true, kPrinter)},
         {},
         [kCaja = kCajaRecord](Harness &h) {
             EXPECT_EQ(h.store.stored(kConfiguredPrintersKey), QStringLiteral(R"({"ticket":%1})").arg(kCaja));
             EXPECT_TRUE(h.transport.calls.empty());
         }},
        {"setPrinterRole echoing a hostile printer name", hostile,
         "setPrinterRole", {},
         {roleUpdated("kitchen", true, q(R"({"name":"\u003c/script>\u2028\");alert(1)//?"})"))}},
        {"setPrinterRole with halves of an emoji as the page escapes them", halves,
         "setPrinterRole", {},
         {roleUpdated("kitchen", true, halvesEcho)}},
        {"setPrinterRole with a role that names none", setBar, "setPrinterRole", {}, {status(false)}},
        {"setPrinterRole without printer", q(R"({"action":"setPrinterRole","role":"ticket"})"),
         "setPrinterRole", {},
         {status(false)}},
        {"setPrinterRole when the store cannot be written", setCustomer,
         "setPrinterRole", failed("setPrinterRole", "disk full", "PrinterService.assignPrinterRole (limit 10 s)"),
         {status(false)},
         [](Harness &h) { h.store.failWrite = QStringLiteral("disk full"); }},
        {"clearPrinterRole by alias", q(R"({"action":"clearPrinterRole","role":"receipt"})"),
         "clearPrinterRole", {},
         {roleUpdated("ticket", true, q("null"))},
         {},
         [](Harness &h) { EXPECT_EQ(h.store.stored(kConfiguredPrintersKey), QStringLiteral("{}")); }},
        {"clearPrinterRole with a padded role", q(R"({"action":"clearPrinterRole","role":" ticket"})"),
         "clearPrinterRole", {},
         {status(false)}},
        {"clearPrinterRole without role", q(R"({"action":"clearPrinterRole"})"),
         "clearPrinterRole", {},
         {status(false)}},

        // Printing: the real operations, with no printer assigned or active.
        {"testPrint with a text as printer", q(R"({"action":"testPrint","printer":"Caja"})"),
         "testPrint", {},
         {status(false)}},
        {"testPrint prints the short page", q(R"({"action":"testPrint","printer":{"name":"Caja"}})"),
         "testPrint", {"[PrinterService] _sendBytes: start. type=PrinterTransportType.bluetooth totalBytes=70",
          "[PrinterService] _sendBytes: already connected, skipping connect() call.",
          "[PrinterService] _sendBytes: small payload (70 bytes) — sending in one call.",
          "[PrinterService] _sendBytes: all bytes sent successfully!"},
         {status(true)}},
        {"testPrint whose printer cannot be reached", q(R"({"action":"testPrint","printer":{"name":"Caja"}})"),
         "testPrint", {"Printer Connection Error: printer offline"},
         {status(false)},
         [](Harness &h) { h.transport.failNext("connect", "printer offline"); }},
        {"printTicket with a null order", q(R"({"action":"printTicket","order":null})"),
         "printTicket", {},
         {status(false)}},
        {"printTicket with no printer at all", q(R"({"action":"printTicket","order":{"id":1}})"),
         "printTicket", {"[PrinterService] printOrderTicket: No active printer."},
         {status(false)}},
        {"printTicket whose store cannot be obtained", q(R"({"action":"printTicket","order":{"id":1}})"),
         "printTicket", failed("printTicket", "store unavailable", "PrinterService.printOrderTicket (limit 30 s)"),
         {status(false)},
         [](Harness &h) { h.store.failObtain = QStringLiteral("store unavailable"); }},
        {"printKdsTicket without a kitchen printer", q(R"({"action":"printKdsTicket","items":[]})"),
         "printKdsTicket", {"[PrinterService] printKitchenTicket: No kitchen printer configured."},
         {status(false)}},
        {"printAcceptedOrder of another status", q(R"({"action":"printAcceptedOrder","status":"Pending"})"),
         "printAcceptedOrder", {"[PrinterService] printAcceptedOrder: ignored non-accepted status=pending"},
         {status(true)}},
        {"printAcceptedOrder without a kitchen printer", q(R"({"action":"printAcceptedOrder"})"),
         "printAcceptedOrder", {"[PrinterService] printKitchenTicket: No kitchen printer configured."},
         {status(false)}},
        {"longTestPrint with no active printer", q(R"({"action":"longTestPrint"})"),
         "longTestPrint", {"[PrinterService] printLongTest: No active printer. Aborting."},
         {status(false)}},
        // Extensions: printer status, the problem callback and the cash drawer.
        {"getPrinterStatus of the kitchen printer out of paper", q(R"({"action":"getPrinterStatus","role":"kitchen"})"),
         "getPrinterStatus", {},
         {call("onPrinterProblem", kCocinaOutOfPaper), call("onPrinterStatusReceived", kCocinaOutOfPaper)},
         [](Harness &h) {
             h.store.values[kConfiguredPrintersKey] = QString::fromStdString(Json{{"kitchen", networkPrinter()}}.dump());
             h.transport.standingStatus = paperOut();
         },
         [](Harness &h) {
             EXPECT_TRUE(h.transport.sendSizes().empty());
             EXPECT_EQ(h.transport.callNames(), (QStringList{"connect:network", "disconnect:network"}));
         }},
        {"getPrinterStatus of a given printer that says nothing",
         q(R"({"action":"getPrinterStatus","printer":{"name":"Caja","type":"usb"}})"),
         "getPrinterStatus", {},
         {call("onPrinterStatusReceived", R"({"role":null,"printer":"Caja","answered":false,"canPrint":true,"online":null,)"
                                          R"("coverOpen":null,"paper":"unknown","fault":"unknown","drawerPinHigh":null,"problem":null})")}},
        {"getPrinterStatus of a role without a printer", q(R"({"action":"getPrinterStatus","role":"ticket"})"),
         "getPrinterStatus", {},
         {call("onPrinterStatusReceived", "null")}},
        {"getPrinterStatus naming neither role nor printer", q(R"({"action":"getPrinterStatus"})"),
         "getPrinterStatus", {},
         {status(false)}},
        {"printKdsTicket to a kitchen printer out of paper", q(R"({"action":"printKdsTicket","items":[]})"),
         "printKdsTicket",
         {"[PrinterService] connectPrinter: connecting to Cocina (127.0.0.1)", kReady,
          "[PrinterService] _sendBytes: start. type=PrinterTransportType.network totalBytes=219",
          "[PrinterService] _sendBytes: already connected, skipping connect() call.",
          "[PrinterService] Kitchen printer 'Cocina': out of paper; ticket not sent."},
         {call("onPrinterProblem", kCocinaOutOfPaper), status(false)},
         [](Harness &h) {
             h.store.values[kConfiguredPrintersKey] = QString::fromStdString(Json{{"kitchen", networkPrinter()}}.dump());
             h.transport.standingStatus = paperOut();
         },
         [](Harness &h) { EXPECT_TRUE(h.transport.sendSizes().empty()); }},
        {"openCashDrawer kicks the ticket printer's drawer", q(R"({"action":"openCashDrawer"})"),
         "openCashDrawer", {kConnecting, kReady,
          "[PrinterService] _sendBytes: start. type=PrinterTransportType.usb totalBytes=5",
          "[PrinterService] _sendBytes: already connected, skipping connect() call.",
          "[PrinterService] _sendBytes: USB/Network — sending 5 bytes at once.",
          "[PrinterService] _sendBytes: done."},
         {status(true)},
         [kCaja = kCajaRecord](Harness &h) { h.store.values[kConfiguredPrintersKey] = QStringLiteral(R"({"ticket":%1})").arg(kCaja); },
         [](Harness &h) { EXPECT_EQ(h.transport.sentBytes(), escpos::drawerKick()); }},
        {"openCashDrawer without a printer for the role", q(R"({"action":"openCashDrawer","role":"kitchen"})"),
         "openCashDrawer", {"[PrinterService] openCashDrawer: no kitchen printer configured."},
         {status(false)}},
        {"openCashDrawer for a role that names none", q(R"({"action":"openCashDrawer","role":"bar"})"),
         "openCashDrawer", {},
         {status(false)}},
        {"the web view refuses the answer", q(R"({"action":"getPrinters"})"),
         "getPrinters", failed("getPrinters", "web view refused the script", "PrintBridge._runCallback(onLocalPrintersReceived)"),
         {status(false)},
         [](Harness &h) { h.page.refuseScripts = 1; }},
    };
}

} // namespace

TEST(PrintBridge, AnswersEachMessageWithExactLinesAndScripts)
{
    for (const MessageCase &row : messageCases()) {
        SCOPED_TRACE(row.title);
        Harness h;
        if (row.arrange)
            row.arrange(h);
        h.handle(row.message);
        const QStringList logs = row.action ? QStringList{raw(row.message), action(row.action)} + row.logs : row.logs;
        EXPECT_EQ(h.log.lines().join(u'\n').toStdString(), logs.join(u'\n').toStdString());
        EXPECT_EQ(h.log.lines().size(), logs.size());
        EXPECT_EQ(h.page.scripts.join(u'|').toStdString(), row.scripts.join(u'|').toStdString());
        if (row.check)
            row.check(h);
    }
}

TEST(PrintBridge, TimeLimitsAnswerFalseWhileTheQueuedOperationsRunOn)
{
    Harness h;
    // The first connect holds the queue for 35 s; every message behind it waits in the queue.
    h.transport.callDuration[QStringLiteral("connect")] = 35s;
    const QString messages[] = {
        QStringLiteral(R"({"action":"connectPrinter","role":"kitchen","printer":%1})").arg(kPrinter),
        QStringLiteral(R"({"action":"setPrinterRole","role":"ticket","printer":{"name":"T","type":"network","address":"10.0.0.5"}})"),
        QStringLiteral(R"({"action":"printTicket","order":{"id":7}})"),
        QStringLiteral(R"({"action":"testPrint","printer":{"name":"Caja"}})"),
        QStringLiteral(R"({"action":"clearPrinterRole","role":"ticket"})"),
    };
    std::vector<Future<>> handled;
    for (const QString &message : messages)
        handled.push_back(toFuture(h.dispatcher._handleBridgeMessage(message)));
    runVirtual(h.clock, whenAll(handled));

    // Each limit counts from the arrival of its message, not from the start of its operation.
    EXPECT_EQ(h.page.scripts, (QStringList{status(false), status(false), connection(false), status(false), status(false)}));
    EXPECT_EQ(h.page.takenAt, (std::vector<Milliseconds>{10s, 10s, 20s, 20s, 30s}));
    QStringList expected;
    expected << raw(messages[0]) << action("connectPrinter") << kConnecting;
    expected << raw(messages[1]) << action("setPrinterRole") << raw(messages[2]) << action("printTicket");
    expected << raw(messages[3]) << action("testPrint") << raw(messages[4]) << action("clearPrinterRole");
    expected << failed("setPrinterRole", "timed out after 10 s", "PrinterService.assignPrinterRole (limit 10 s)");
    expected << failed("clearPrinterRole", "timed out after 10 s", "PrinterService.clearPrinterRole (limit 10 s)");
    expected << failed("connectPrinter", "timed out after 20 s", "PrinterService.connectPrinter (limit 20 s)");
    expected << failed("testPrint", "timed out after 20 s", "PrinterService.connectAndPrintTest (limit 20 s)");
    expected << failed("printTicket", "timed out after 30 s", "PrinterService.printOrderTicket (limit 30 s)");
    EXPECT_EQ(h.log.lines().join(u'\n').toStdString(), expected.join(u'\n').toStdString());

    // The operations keep their places in the queue and run to their ends: the connect assigns the
    // kitchen role (35.5 s), the ticket role is assigned, the ticket connects the ticket printer
    // (35.5 s, storing its role again) and prints, the test page connects its own printer after the
    // network pause (0.25 s + 35.5 s) and the ticket role is cleared again.
    runVirtual(h.clock, h.service.queueDrained());
    EXPECT_EQ(h.store.writes, 4);
    EXPECT_EQ(h.clock.elapsed(), 106750ms);
    const QStringList late = h.log.lines().mid(expected.size());
    ASSERT_FALSE(late.isEmpty());
    EXPECT_EQ(late.first(), kReady);
    EXPECT_TRUE(late.contains(QStringLiteral("[PrinterService] printOrderTicket: done."))) << "the timed-out ticket still prints";
    EXPECT_EQ(h.transport.sendSizes().size(), 2u) << "the ticket and the test page";
    EXPECT_EQ(h.store.stored(kConfiguredPrintersKey), QStringLiteral(R"({"kitchen":%1})").arg(kCajaRecord));
    EXPECT_EQ(h.page.scripts.size(), 5) << "a late result is not answered again";
}

TEST(PrintBridge, AnswersAWithinLimitResultWhenItArrives)
{
    Harness h;
    h.transport.callDuration[QStringLiteral("connect")] = 19s;
    h.handle(QStringLiteral(R"({"action":"connectPrinter","printer":%1})").arg(kPrinter));
    EXPECT_EQ(h.page.scripts, QStringList{connection(true)});
    EXPECT_EQ(h.page.takenAt, std::vector<Milliseconds>{19500ms});
}

TEST(PrintBridge, AFailedGateOrFailureAnswerIsNotCaughtAgain)
{
    {
        Harness h;
        h.dispatcher.setLastAllowedUri(std::nullopt);
        h.page.refuseScripts = 1;
        EXPECT_THROW(h.handle(QStringLiteral(R"({"action":"getPrinters"})")), ZorviError);
        EXPECT_EQ(h.log.lines(), QStringList{kBlocked});
    }
    {
        Harness h;
        h.page.refuseScripts = 2;
        EXPECT_THROW(h.handle(QStringLiteral(R"({"action":"getPrinters"})")), ZorviError);
        EXPECT_EQ(h.log.lines().size(), 4);
        EXPECT_TRUE(h.page.scripts.isEmpty());
    }
}

TEST(PrintBridge, DecodedObjectsAreCopiedIntoFreshOrderedMaps)
{
    const Json original = Json::parse(R"({"z":1,"a":{"y":[1,2],"b":null}})");
    std::optional<Json> copy = PrintBridgeDispatcher::_asStringDynamicMap(original);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->dump(), original.dump());
    (*copy)["a"]["y"].push_back(3);
    EXPECT_EQ(original["a"]["y"].size(), 2u);
    for (const char *other : {"null", "[]", "[{}]", "\"{}\"", "0", "true"})
        EXPECT_EQ(PrintBridgeDispatcher::_asStringDynamicMap(Json::parse(other)), std::nullopt) << other;
}
