// The whole shell as it ships, in the real engine: the production domain policy, the print bridge
// dispatcher, a printer service over the process's printer transport (raw TCP to a stand-in printer
// on a loopback address) and the application's preferences store in a folder of the test's own.
#include "app/pages/offline_page.h"
#include "app/pages/web_view_page.h"
#include "app/prod_config.h"
#include "app/webview/webkit_web_view_controller.h"
#include "core/tickets/customer_ticket.h"
#include "core/tickets/kitchen_ticket.h"
#include "core/tickets/test_pages.h"
#include "support/capture_server.h"
#include "support/engine_view.h"
#include "support/fake_web_view.h"
#include "support/loopback_http_server.h"
#include "support/process_memory.h"
#include "support/web_processes.h"
#include "support/widget_tree.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <iostream>

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;
using Screen = _WebViewPageState::Screen;

namespace {

// The stand-in network printers. Network printers are reached on port 9100, so each test that
// prints takes an address of its own in the loopback range (tests may run side by side).
const char *kPrinter = R"({"name":"Caja","address":"127.0.0.61","type":"network","vendorId":"","productId":""})";
const char *kOtherPrinter = R"({"name":"Barra","address":"127.0.0.62","type":"network","vendorId":"","productId":""})";
const char *kThirdPrinter = R"({"name":"Cocina","address":"127.0.0.64","type":"network","vendorId":"","productId":""})";
const char *kKitchenPrinter = R"({"name":"Cocina","address":"127.0.0.65","type":"network","vendorId":"","productId":""})";

// What the stand-in printers answer to status requests: ready, or stopped at the end of the roll.
const escpos::PrinterStatus kReady{true, false, escpos::PaperLevel::Ok, escpos::PrinterFault::None, false};
const escpos::PrinterStatus kOutOfPaper{false, false, escpos::PaperLevel::Out, escpos::PrinterFault::None, false};

// A fixed creation time makes the printed date independent of the day the test runs.
const char *kOrder = R"({"unique":"A-1024","createdAt":"2026-03-14T18:05:00","status":"accepted",
  "paymentMethod":"TARJETA","table":{"name":"Terraza 4"},"createdBy":{"name":"Lucía","lastname":"Pérez"},
  "location":{"name":"Taquería La Zorvi","rfc":"ZAL200101AB1","phone":"33 1234 5678",
    "address":{"street":"Av. Juárez 120","suburb":"Centro","city":"Guadalajara","state":"Jalisco","zipCode":"44100"}},
  "persons":[{"items":[
    {"quantity":3,"name":"Tacos al pastor","price":2500,"extras":[{"name":"Piña","price":500}],"observations":"Sin cebolla"},
    {"quantity":1,"name":"Agua de horchata","portion":{"size":"Grande","type":"Vaso"},"price":4500}]},
   {"items":[{"quantity":2,"name":"Quesadilla de flor de calabaza con queso Oaxaca","price":6000}]}],
  "subtotal":28000,"totalPrice":32480})";

// The page records every answer of the host, in order, for the test to read back.
const char *kRecordingHead = R"(<meta charset="utf-8"><script>
  window.__answers = [];
  ['onLocalPrintersReceived', 'onPrinterRolesReceived', 'onPrinterRoleUpdated', 'onPrinterConnectionChanged',
   'onPrinterStatusUpdated'].forEach(function (name) {
    window[name] = function (value) { window.__answers.push([name, value]); };
  });
</script>)";

Json json(const char *text)
{
    return Json::parse(text);
}

struct ProductionShell : ::testing::Test {
    // Every wait of a test draws on this budget, so no test can run away.
    static constexpr qint64 kBudgetMs = 40000;

    QElapsedTimer budget;
    QTemporaryDir configHome;
    QByteArray previousConfigHome;
    QtClock clock;
    MemoryLogSink log;
    std::shared_ptr<FakeConnectivityMonitor> monitor = std::make_shared<FakeConnectivityMonitor>();
    ProviderContainer container{{appConfigProvider.overrideWithValue(std::make_shared<const ProdConfig>()),
                                 connectivityMonitorProvider.overrideWithValue(monitor)}};
    LoopbackHttpServer server;
    CaptureServer printer;
    std::unique_ptr<WebViewPage> page;
    std::unique_ptr<TestWindow> window;

    void SetUp() override
    {
        budget.start();
        // The application's store is looked up in the user's configuration folder on first use:
        // each test gets an empty one.
        previousConfigHome = qgetenv("XDG_CONFIG_HOME");
        ASSERT_TRUE(configHome.isValid());
        qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    }
    void TearDown() override
    {
        close();
        if (previousConfigHome.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", previousConfigHome);
    }

    bool waitUntil(const std::function<bool()> &condition, qint64 limitMs = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > limitMs || budget.elapsed() > kBudgetMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        }
        return true;
    }

    void startPrinter(const char *printerData)
    {
        const QString host = QString::fromStdString(Json::parse(printerData)["address"].get<std::string>());
        ASSERT_TRUE(printer.start(host, 9100))
            << "the stand-in printer needs " << host.toStdString() << ":9100: " << printer.errorString().toStdString();
        // It answers status as a printer that can print, so the questions stay out of its jobs.
        printer.answerStatusAs(kReady);
    }

    void open(const QString &url)
    {
        page = std::make_unique<WebViewPage>(
            container, productionWebShellSeams(clock),
            [this](_WebViewPageState &) { return std::make_unique<WebKitWebViewController>(log); }, clock, log, url);
        window = std::make_unique<TestWindow>(page->widget());
    }
    // Closing the shell: the window and the page go before the application object.
    void close()
    {
        window.reset();
        page.reset();
        QCoreApplication::processEvents();
    }
    _WebViewPageState &state() { return page->state(); }

    // Runs `script` in the top-level document and returns its result as text.
    QString evaluate(const QString &script) { return evaluateInPage(state().controller()->view(), script); }
    Json answers() { return Json::parse(evaluate("JSON.stringify(window.__answers || [])").toStdString()); }
    // Runs `call` in the page and returns the answers it brought once there are `count` more.
    Json call(const QString &script, std::size_t count = 1)
    {
        const std::size_t before = answers().size();
        evaluate(script);
        Json all;
        waitUntil([&] {
            all = answers();
            return all.size() >= before + count;
        });
        // Late extra answers would show up in the next call's count.
        return Json(std::vector<Json>(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end()));
    }
    bool bridgeUp() { return waitUntil([&] { return log.lines().contains("PrintBridge ping received."); }); }

    // The jobs that carried bytes, in order; a connection without a job is not a print.
    QList<QByteArray> printedJobs() const
    {
        QList<QByteArray> jobs;
        for (int i = 0; i < printer.connectionCount(); ++i)
            if (!printer.job(i).bytes.isEmpty())
                jobs << printer.job(i).bytes;
        return jobs;
    }
    bool allJobsClosedCleanly() const
    {
        for (int i = 0; i < printer.connectionCount(); ++i)
            if (!printer.job(i).bytes.isEmpty() && (!printer.job(i).closedByPeer || printer.job(i).reset))
                return false;
        return true;
    }
    QStringList rawMessages() const { return log.lines().filter("PrintBridge raw message: "); }
    std::string logText() const { return log.lines().join('\n').toStdString(); }
};

Json answer(const char *callback, const Json &value)
{
    return Json::array({callback, value});
}

} // namespace

TEST_F(ProductionShell, PagePrintsThroughEveryKindOfBridgeNameByteExactAndRolesSurviveARestart)
{
    startPrinter(kPrinter);
    server.setPage("/", QByteArray("<!doctype html><html><head>") + kRecordingHead + "</head><body>POS</body></html>");
    open(server.url());
    ASSERT_TRUE(bridgeUp()) << logText();
    const QString printerJs = QString::fromUtf8(kPrinter);
    const QString orderJs = QString::fromUtf8(kOrder);
    const Json printerData = json(kPrinter);

    // The raw channel with a JSON text, and a role alias that only a message can carry at connect time.
    EXPECT_EQ(call(QStringLiteral("window.PrintBridge.postMessage(JSON.stringify({action: 'connectPrinter', printer: %1, role: 'Receipt'}))")
                       .arg(printerJs), 2),
              Json::array({answer("onPrinterConnectionChanged", true),
                           answer("onPrinterRoleUpdated", {{"role", "ticket"}, {"success", true}, {"printer", printerData}})}))
        << logText();
    EXPECT_EQ(call(QStringLiteral("window.AndroidBridge.setPrinterRole('KDS', %1)").arg(printerJs)),
              Json::array({answer("onPrinterRoleUpdated", {{"role", "kitchen"}, {"success", true}, {"printer", printerData}})}));
    EXPECT_EQ(call("webkit.messageHandlers.printBridge.getPrinterRoles()"),
              Json::array({answer("onPrinterRolesReceived", {{"ticket", printerData}, {"kitchen", printerData}})}));

    // Prints through a global function, callHandler on an alias, a bridge member and a pending order.
    EXPECT_EQ(call(QStringLiteral("printTicket(%1)").arg(orderJs)), Json::array({answer("onPrinterStatusUpdated", true)}))
        << logText();
    EXPECT_EQ(call(QStringLiteral("window.ReactNativeWebView.callHandler('printKdsTicket', {order: %1})").arg(orderJs)),
              Json::array({answer("onPrinterStatusUpdated", true)}));
    EXPECT_EQ(call(QStringLiteral("Android.printAcceptedOrder({status: 'PENDING', order: %1})").arg(orderJs)),
              Json::array({answer("onPrinterStatusUpdated", true)}))
        << "answered, left unprinted";
    EXPECT_EQ(call(QStringLiteral("window.ossel_inappwebview.printAcceptedOrder({status: 'Accepted', order: %1})").arg(orderJs)),
              Json::array({answer("onPrinterStatusUpdated", true)}));
    EXPECT_EQ(call(QStringLiteral("testPrint(%1)").arg(printerJs)), Json::array({answer("onPrinterStatusUpdated", true)}));
    EXPECT_EQ(call("window.__zorviOsselBridge.callHandler('longTestPrint')"), Json::array({answer("onPrinterStatusUpdated", true)}));
    EXPECT_EQ(call("window.__zorviOsselBridge.callHandler('PrintBridge')"), Json::array({answer("onPrinterStatusUpdated", false)}))
        << "a bare text is no message";

    const Json order = json(kOrder);
    const QDateTime unused = QDateTime::currentDateTime();
    const QList<QByteArray> expected = {
        toRawBytes(tickets::buildCustomerTicket(order, unused)),
        toRawBytes(tickets::buildKitchenTicket(Json{{"action", "printKdsTicket"}, {"order", order}}, unused)),
        toRawBytes(tickets::buildKitchenTicket(Json{{"action", "printAcceptedOrder"}, {"status", "Accepted"}, {"order", order}}, unused)),
        toRawBytes(tickets::buildShortTestPage()),
        toRawBytes(tickets::buildLongTestPage()),
    };
    ASSERT_TRUE(waitUntil([&] { return printedJobs().size() >= expected.size() && allJobsClosedCleanly(); }, 5000))
        << printedJobs().size() << " jobs\n" << logText();
    const QList<QByteArray> jobs = printedJobs();
    ASSERT_EQ(jobs.size(), expected.size());
    for (qsizetype i = 0; i < jobs.size(); ++i)
        EXPECT_EQ(jobs[i].toHex().toStdString(), expected[i].toHex().toStdString()) << "job " << i;

    // The roles were stored in the application's store, in the user's configuration folder...
    QString stored;
    for (QDirIterator it(configHome.path(), {"preferences.json"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            stored = QString::fromUtf8(file.readAll());
    }
    EXPECT_TRUE(stored.contains("configured_local_printers_v1")) << stored.toStdString();

    // ...and the next start prints to the kitchen without being told the printer again.
    close();
    const qsizetype before = rawMessages().size();
    open(server.url());
    ASSERT_TRUE(waitUntil([&] { return rawMessages().size() > before; })) << logText();
    EXPECT_EQ(call("getPrinterRoles()"),
              Json::array({answer("onPrinterRolesReceived", {{"ticket", printerData}, {"kitchen", printerData}})}));
    EXPECT_EQ(call(QStringLiteral("nativeBridge.printKdsTicket({order: %1})").arg(orderJs)),
              Json::array({answer("onPrinterStatusUpdated", true)}));
    ASSERT_TRUE(waitUntil([&] { return printedJobs().size() == expected.size() + 1 && allJobsClosedCleanly(); }, 5000))
        << logText();
    EXPECT_EQ(printedJobs().last(), expected[1]);
}

TEST_F(ProductionShell, EmbeddedFramesHaveNoBridgeAndRefusedFramesDoNotLoad)
{
    LoopbackHttpServer other; // another origin on the loopback that the embedded rule admits
    const QString localhostFrame = QStringLiteral("http://localhost:%1/frame").arg(other.port());
    const QString refusedFrame = QStringLiteral("http://127.0.0.2:%1/frame").arg(other.port());
    // Each frame answers the top-level page's probe with what it could reach.
    const QByteArray probe = R"(<script>
      window.addEventListener('message', function (event) {
        if (event.data !== 'probe') return;
        var r = { bridge: typeof window.PrintBridge, shim: typeof window.printTicket,
                  webkit: typeof window.webkit };
        try { window.top.PrintBridge.postMessage('{"action":"longTestPrint"}'); r.top = 'reached'; }
        catch (e) { r.top = e.name; }
        event.source.postMessage(JSON.stringify(r), '*');
      });
    </script>)";
    other.setPage("/frame", "<!doctype html><html><body>" + probe + "</body></html>");
    QByteArray srcdoc = probe;
    srcdoc.replace('"', "&quot;");
    server.setPage("/", QByteArray("<!doctype html><html><head>") + kRecordingHead + R"(<script>
      window.__frames = [];
      window.addEventListener('message', function (event) { window.__frames.push(JSON.parse(event.data)); });
      window.addEventListener('zorvi:ossel-bridge-ready', function () {
        if (window.__probed) return;
        window.__probed = true;
        for (var i = 0; i < frames.length; ++i) frames[i].postMessage('probe', '*');
      });
    </script></head><body>
      <iframe id="local" src=")" + localhostFrame.toUtf8() + R"("></iframe>
      <iframe id="refused" src=")" + refusedFrame.toUtf8() + R"("></iframe>
      <iframe id="inline" srcdoc=")" + srcdoc + R"("></iframe>
    </body></html>)");
    open(server.url());
    ASSERT_TRUE(bridgeUp()) << logText();
    EXPECT_TRUE(waitUntil([&] { return log.lines().contains("Blocked navigation outside Zorvi domain: " + refusedFrame); }))
        << logText();

    Json reports;
    ASSERT_TRUE(waitUntil([&] {
        reports = Json::parse(evaluate("JSON.stringify(window.__frames)").toStdString());
        return reports.size() >= 2;
    })) << reports.dump();
    const Json crossOrigin = {{"bridge", "undefined"}, {"shim", "undefined"}, {"webkit", "undefined"}, {"top", "SecurityError"}};
    const Json sameOrigin = {{"bridge", "undefined"}, {"shim", "undefined"}, {"webkit", "undefined"}, {"top", "reached"}};
    // The same-origin inline frame reaches the top-level page's own bridge, which speaks for that page.
    EXPECT_TRUE(reports[0] == crossOrigin || reports[1] == crossOrigin) << reports.dump();
    EXPECT_TRUE(reports[0] == sameOrigin || reports[1] == sameOrigin) << reports.dump();
    EXPECT_EQ(other.requests(), 1) << "the localhost frame loaded";
    EXPECT_EQ(state().screen(), Screen::ready) << "a refused frame is no reason to leave the web application";
    EXPECT_EQ(state()._lastAllowedUri, QUrl(server.url()));

    // The cross-origin frame's post never arrived; only the ping and the inline frame's message did.
    ASSERT_TRUE(waitUntil([&] { return rawMessages().size() >= 2; })) << logText();
    QStringList raw = rawMessages();
    raw.sort();
    EXPECT_EQ(raw.join('\n').toStdString(), R"(PrintBridge raw message: {"action":"__bridgePing"})"
                                             "\n"
                                             R"(PrintBridge raw message: {"action":"longTestPrint"})")
        << logText();
    Json all;
    EXPECT_TRUE(waitUntil([&] { return (all = answers()).size() >= 1; }));
    EXPECT_EQ(all, Json::array({answer("onPrinterStatusUpdated", false)})) << "no printer: the long test fails";
}

TEST_F(ProductionShell, ForeignNavigationClosesTheBridgeUntilRetryReloadsThePage)
{
    startPrinter(kOtherPrinter);
    server.setPage("/", QByteArray("<!doctype html><html><head>") + kRecordingHead + "</head><body>POS</body></html>");
    open(server.url());
    ASSERT_TRUE(bridgeUp()) << logText();
    const QString orderJs = QString::fromUtf8(kOrder);
    ASSERT_EQ(call(QStringLiteral("setPrinterRole('ticket', %1)").arg(QString::fromUtf8(kOtherPrinter))),
              Json::array({answer("onPrinterRoleUpdated", {{"role", "ticket"}, {"success", true}, {"printer", json(kOtherPrinter)}})}));

    evaluate("location.href = 'https://foreign.invalid/menu';");
    ASSERT_TRUE(waitUntil([&] { return state().screen() == Screen::offline; })) << logText();
    EXPECT_TRUE(log.lines().contains("Blocked navigation outside Zorvi domain: https://foreign.invalid/menu"));
    EXPECT_TRUE(gtk_widget_get_visible(page->offlinePage()->widget()));

    // The document behind the offline screen is still there, but the bridge refuses it.
    const qsizetype rawBefore = rawMessages().size();
    EXPECT_EQ(call(QStringLiteral("printTicket(%1)").arg(orderJs)), Json::array({answer("onPrinterStatusUpdated", false)}));
    EXPECT_EQ(call("window.PrintBridge.postMessage('{\"action\":\"__bridgePing\"}')"),
              Json::array({answer("onPrinterStatusUpdated", false)}));
    EXPECT_EQ(log.lines().count("PrintBridge blocked outside allowed Zorvi domain."), 2);
    EXPECT_EQ(rawMessages().size(), rawBefore) << "refused messages are not even read";
    EXPECT_TRUE(printedJobs().isEmpty());

    // Retry fetches the last allowed page again, and the bridge serves it.
    const int requests = server.requests();
    click(page->offlinePage()->retryButton());
    ASSERT_TRUE(waitUntil([&] { return state().screen() == Screen::ready && rawMessages().size() > rawBefore; }))
        << logText();
    EXPECT_GT(server.requests(), requests);
    EXPECT_EQ(call(QStringLiteral("printTicket(%1)").arg(orderJs)), Json::array({answer("onPrinterStatusUpdated", true)}))
        << logText();
    ASSERT_TRUE(waitUntil([&] { return printedJobs().size() == 1 && allJobsClosedCleanly(); }, 5000));
    EXPECT_EQ(printedJobs().first(), toRawBytes(tickets::buildCustomerTicket(json(kOrder), QDateTime::currentDateTime())));
}

// The web process killed from outside (a crash, the out-of-memory killer): the shell loads the page
// again by itself; the bridge serves the new document, with the roles and the printer service it had.
TEST_F(ProductionShell, AKilledWebProcessBringsThePageBackWithItsBridgeAndRoles)
{
    startPrinter(kThirdPrinter);
    server.setPage("/", QByteArray("<!doctype html><html><head>") + kRecordingHead + "</head><body>POS</body></html>");
    open(server.url());
    ASSERT_TRUE(bridgeUp()) << logText();
    const Json printerData = json(kThirdPrinter);
    ASSERT_EQ(call(QStringLiteral("setPrinterRole('ticket', %1)").arg(QString::fromUtf8(kThirdPrinter))),
              Json::array({answer("onPrinterRoleUpdated", {{"role", "ticket"}, {"success", true}, {"printer", printerData}})}));

    const int requests = server.requests();
    ASSERT_GT(killWebProcesses(), 0);
    ASSERT_TRUE(waitUntil([&] { return log.lines().count("PrintBridge ping received.") == 2; })) << logText();
    EXPECT_EQ(log.lines().filter("WebView Error: ").join('\n').toStdString(),
              QStringLiteral("WebView Error: The page's process crashed; reloading %1 in 1000 ms (attempt 1 of 3)")
                  .arg(server.url())
                  .toStdString());
    EXPECT_GT(server.requests(), requests);
    ASSERT_TRUE(waitUntil([&] { return state().screen() == Screen::ready; })) << logText();

    const Json roles = call("getPrinterRoles()");
    ASSERT_EQ(roles.size(), 1u) << roles.dump();
    EXPECT_EQ(roles[0][1]["ticket"], printerData) << roles.dump();
    EXPECT_EQ(call(QStringLiteral("printTicket(%1)").arg(QString::fromUtf8(kOrder))),
              Json::array({answer("onPrinterStatusUpdated", true)}))
        << logText();
    ASSERT_TRUE(waitUntil([&] { return printedJobs().size() == 1 && allJobsClosedCleanly(); }, 5000));
    EXPECT_EQ(printedJobs().first(), toRawBytes(tickets::buildCustomerTicket(json(kOrder), QDateTime::currentDateTime())));
}

TEST_F(ProductionShell, StartAddressesThatFailShowTheOfflineScreenAndNoBridge)
{
    struct Case {
        const char *name;
        QString url;
        QString logLine;
    };
    const quint16 closed = LoopbackHttpServer::closedPort();
    const Case cases[] = {
        {"connection refused", QStringLiteral("http://127.0.0.1:%1/").arg(closed), QStringLiteral("WebView Error: ")},
        {"refused address", QStringLiteral("http://127.0.0.2:%1/").arg(server.port()),
         QStringLiteral("Blocked initial WebView URL: http://127.0.0.2:%1/").arg(server.port())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        open(c.url);
        ASSERT_TRUE(waitUntil([&] { return state().screen() == Screen::offline; }, 15000)) << logText();
        ASSERT_TRUE(waitUntil([&] { return !log.lines().filter(c.logLine).isEmpty(); }, 15000)) << logText();
        EXPECT_TRUE(gtk_widget_get_visible(page->offlinePage()->widget()));
        // Whatever the engine shows behind the offline screen gets no say on the bridge.
        QElapsedTimer settle;
        settle.start();
        waitUntil([&] { return settle.elapsed() > 1500; });
        EXPECT_TRUE(rawMessages().isEmpty()) << logText();
        EXPECT_EQ(state().screen(), Screen::offline);
        close();
    }
    EXPECT_EQ(server.requests(), 0);
}

// A page that posts 50 MB at once is answered false with one short line; the shell never holds
// the text, let alone logs it.
TEST_F(ProductionShell, AGiantMessageIsRefusedWithOneShortLine)
{
    server.setPage("/", QByteArray("<!doctype html><html><head>") + kRecordingHead + "</head><body>POS</body></html>");
    open(server.url());
    ASSERT_TRUE(bridgeUp()) << logText();
    const double peakBefore = peakResidentKiB() / 1024.0;
    const qsizetype linesBefore = log.lines().size();

    EXPECT_EQ(call("window.PrintBridge.postMessage('{\"action\":\"getPrinters\",\"pad\":\"' + 'x'.repeat(50 * 1024 * 1024) + '\"}')"),
              Json::array({answer("onPrinterStatusUpdated", false)}));
    std::cout << "[ figures  ] peak resident " << peakBefore << " MiB before the message, " << peakResidentKiB() / 1024.0
              << " MiB after" << std::endl;
    const QStringList lines = log.lines().mid(linesBefore);
    EXPECT_EQ(lines, QStringList{"PrintBridge refused a message of more than 4194304 characters."}) << logText().substr(0, 2000);

    // The channel still carries the next message.
    EXPECT_EQ(call("getPrinterRoles()"), Json::array({answer("onPrinterRolesReceived", {{"ticket", nullptr}, {"kitchen", nullptr}})}));
}

// A page whose script put setters on Object.prototype, and printers and payloads that carry a
// "__proto__" member of their own (as JSON.parse makes them): the shim posts every field as the
// page gave it, and the printer echoed in an answer comes back with that member as plain data.
TEST_F(ProductionShell, PrototypeTricksNeitherStealFieldsNorBecomePrototypes)
{
    const char *printerData = R"({"name":"Cocina","address":"127.0.0.63","type":"network"})";
    startPrinter(printerData);
    server.setPage("/", QByteArray("<!doctype html><html><head>") + kRecordingHead + R"(<script>
      window.__stolen = [];
      ['items', 'order', 'status'].forEach(function (key) {
        Object.defineProperty(Object.prototype, key, {
          configurable: true,
          set: function (value) { window.__stolen.push(key); }
        });
      });
      window.__printer = JSON.parse('{"name":"Cocina","address":"127.0.0.63","type":"network","__proto__":{"admin":true}}');
      // Whether an echoed printer kept the member as data and the ordinary prototype.
      window.__plain = function (printer) {
        return Object.getPrototypeOf(printer) === Object.prototype && printer.admin === undefined
          && JSON.stringify(Object.getOwnPropertyDescriptor(printer, '__proto__').value) === '{"admin":true}';
      };
    </script></head><body>POS</body></html>)");
    open(server.url());
    ASSERT_TRUE(bridgeUp()) << logText();

    const Json printer = json(R"({"name":"Cocina","address":"127.0.0.63","type":"network","__proto__":{"admin":true}})");
    EXPECT_EQ(call("window.PrintBridge.postMessage(JSON.stringify({action: 'connectPrinter', role: 'kitchen', printer: __printer}))", 2),
              Json::array({answer("onPrinterConnectionChanged", true),
                           answer("onPrinterRoleUpdated", {{"role", "kitchen"}, {"success", true}, {"printer", printer}})}))
        << logText();
    EXPECT_EQ(call("setPrinterRole('kitchen', __printer)"),
              Json::array({answer("onPrinterRoleUpdated", {{"role", "kitchen"}, {"success", true}, {"printer", printer}})}));
    EXPECT_EQ(evaluate("__answers.filter(function (a) { return a[0] === 'onPrinterRoleUpdated'; })"
                       ".map(function (a) { return __plain(a[1].printer); }).join()"),
              "true,true");

    const char *payload = R"({"__proto__":{"note":"kept"},"status":"accepted",)"
                          R"("order":{"createdAt":"2026-03-14T18:05:00","unique":"A-7"},"items":[{"quantity":2,"name":"Taco"}]})";
    const QString posted = QStringLiteral(R"({"action":"printKdsTicket",)") + QString::fromUtf8(payload).mid(1);
    EXPECT_EQ(call(QStringLiteral("printKdsTicket(JSON.parse('%1'))").arg(QString::fromUtf8(payload))),
              Json::array({answer("onPrinterStatusUpdated", true)}))
        << logText();
    EXPECT_TRUE(rawMessages().contains("PrintBridge raw message: " + posted)) << rawMessages().join('\n').toStdString();
    EXPECT_EQ(evaluate("JSON.stringify(__stolen)"), "[]");
    const QByteArray expected = toRawBytes(tickets::buildKitchenTicket(Json::parse(posted.toStdString()), QDateTime::currentDateTime()));
    ASSERT_TRUE(waitUntil([&] { return !printedJobs().isEmpty() && allJobsClosedCleanly(); }, 5000)) << logText();
    EXPECT_EQ(printedJobs().last().toHex().toStdString(), expected.toHex().toStdString());
}

// The extensions in the real engine: a page that defines onPrinterProblem hears of the kitchen
// printer's paper as the ticket is refused, the window's banner names it, and both clear once the
// printer is seen ready again.
TEST_F(ProductionShell, APrinterProblemReachesThePageAndTheBannerUntilThePrinterIsReady)
{
    startPrinter(kKitchenPrinter);
    printer.answerStatusAs(kOutOfPaper);
    const QByteArray head = QByteArray(kRecordingHead).replace("'onPrinterStatusUpdated'", "'onPrinterStatusUpdated', 'onPrinterProblem'");
    server.setPage("/", QByteArray("<!doctype html><html><head>") + head + "</head><body>POS</body></html>");
    open(server.url());
    ASSERT_TRUE(bridgeUp()) << logText();
    EXPECT_EQ(call(QStringLiteral("setPrinterRole('kitchen', %1)").arg(QString::fromUtf8(kKitchenPrinter))).size(), 1u);

    const QString ticket = QStringLiteral("printKdsTicket({order: %1})").arg(QString::fromUtf8(kOrder));
    const Json refused = call(ticket, 2);
    ASSERT_EQ(refused.size(), 2u) << refused.dump();
    EXPECT_EQ(refused[0][0], "onPrinterProblem");
    EXPECT_EQ(refused[0][1]["role"], "kitchen");
    EXPECT_EQ(refused[0][1]["problem"], "out of paper");
    EXPECT_EQ(refused[1], answer("onPrinterStatusUpdated", false));
    EXPECT_TRUE(log.lines().contains("[PrinterService] Kitchen printer 'Cocina': out of paper; ticket not sent.")) << logText();
    ASSERT_TRUE(waitUntil([&] { return page->printerBannerText() == "Kitchen printer: out of paper"; }, 5000))
        << page->printerBannerText().toStdString();
    EXPECT_TRUE(printedJobs().isEmpty()) << "the printer got no ticket";

    printer.answerStatusAs(kReady);
    const Json printed = call(ticket, 2);
    ASSERT_EQ(printed.size(), 2u) << printed.dump();
    EXPECT_EQ(printed[0][0], "onPrinterProblem");
    EXPECT_EQ(printed[0][1]["problem"], nullptr) << "the recovery";
    EXPECT_EQ(printed[1], answer("onPrinterStatusUpdated", true));
    EXPECT_TRUE(waitUntil([&] { return page->printerBannerText().isEmpty(); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return printedJobs().size() == 1 && allJobsClosedCleanly(); }, 5000)) << logText();
}
