// The web view page on the real engine, against pages served from 127.0.0.1.
#include "app/pages/offline_page.h"
#include "app/pages/web_view_page.h"
#include "app/prod_config.h"
#include "app/webview/webkit_web_view_controller.h"
#include "support/engine_view.h"
#include "support/fake_web_view.h"
#include "support/loopback_http_server.h"
#include "support/wait_until.h"
#include "support/widget_tree.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;
using Screen = _WebViewPageState::Screen;

namespace {

// Appends every bridge message to a list owned by the fixture, which must outlive the handler.
class RecordingHandler final : public BridgeMessageHandler
{
public:
    explicit RecordingHandler(QStringList &messages) : m_messages(messages) {}
    void handleBridgeMessage(const QString &text) override { m_messages << text; }

private:
    QStringList &m_messages;
};

// Drives the page on the real WebKit controller with the production configuration and a
// connectivity monitor that reports only when a test says so. messages is declared before page, so
// it is built earlier and destroyed later than the page whose handler refers to it.
struct EngineFixture : ::testing::Test {
    QtClock clock;
    MemoryLogSink log;
    std::shared_ptr<FakeConnectivityMonitor> monitor = std::make_shared<FakeConnectivityMonitor>();
    ProviderContainer container{{appConfigProvider.overrideWithValue(std::make_shared<const ProdConfig>()),
                                 connectivityMonitorProvider.overrideWithValue(monitor)}};
    QStringList messages;
    LoopbackHttpServer server;
    std::unique_ptr<WebViewPage> page;
    std::unique_ptr<TestWindow> window;

    void open(const QString &url)
    {
        // Production seams, except that bridge messages go to the recording handler instead of the
        // real one.
        WebShellSeams seams = productionWebShellSeams(clock);
        seams.makeBridgeHandler = [this](WebShellPage &, LogSink &) -> std::unique_ptr<BridgeMessageHandler> {
            return std::make_unique<RecordingHandler>(messages);
        };
        // Each controller the page asks for is a real WebKit controller logging into the fixture's
        // log.
        page = std::make_unique<WebViewPage>(
            container, seams, [this](_WebViewPageState &) { return std::make_unique<WebKitWebViewController>(log); }, clock,
            log, url);
        window = std::make_unique<TestWindow>(page->widget());
    }
    void TearDown() override
    {
        // The window holds the page's widget, so it goes first. processEvents then lets queued
        // work run before the next test starts.
        window.reset();
        page.reset();
        QCoreApplication::processEvents();
    }
    _WebViewPageState &state() { return page->state(); }
    bool logged(const QString &line) const { return log.lines().contains(line); }
    // The text the shell's bridge ping arrives as. Its arrival shows the channel carries messages
    // from the page.
    static QString ping() { return QStringLiteral(R"({"action":"__bridgePing"})"); }
};

} // namespace

TEST_F(EngineFixture, MessagesOfAnAllowedPageReachTheHandlerInOrder)
{
    // The first message is posted before the channel exists. On the ready event, one printTicket
    // is sent, and __sent guards against ready firing more than once.
    server.setPage("/", R"(<!doctype html><html><head><script>
      window.PrintBridge.postMessage('early \u00d7 \u2014');
      window.addEventListener('zorvi:ossel-bridge-ready', function () {
        if (window.__sent) return;
        window.__sent = true;
        printTicket({ id: 7, table: 'MESA 4' });
      });
    </script></head><body>POS</body></html>)");
    open(server.url());
    // Three messages are expected: the early one, the printTicket, and the ping.
    ASSERT_TRUE(waitUntil([&] { return messages.contains(ping()) && messages.size() >= 3; })) << messages.join('\n').toStdString();
    EXPECT_EQ(messages.value(0), QString::fromUtf8("early × —")) << "posted before the channel was up, not lost";
    EXPECT_EQ(messages.value(1), R"({"action":"printTicket","order":{"id":7,"table":"MESA 4"}})");
    EXPECT_TRUE(waitUntil([&] { return logged("PrintBridge ping sent."); }));
    EXPECT_EQ(state().screen(), Screen::ready);
    EXPECT_EQ(state()._lastAllowedUri, QUrl(server.url()));
}

TEST_F(EngineFixture, ShimPublishesTheBridgeUnderEveryName)
{
    // A webkit.messageHandlers object is preset with a member so the check can see the shim adds
    // nativeBridge beside it rather than replacing it. __ready counts the ready events.
    server.setPage("/", R"(<!doctype html><html><head><script>
      window.webkit = { messageHandlers: { other: 1 } };
      window.__ready = 0;
      window.addEventListener('zorvi:ossel-bridge-ready', function () { window.__ready++; });
    </script></head><body>POS</body></html>)");
    open(server.url());
    ASSERT_TRUE(waitUntil([&] { return messages.contains(ping()); }));
    // Cleared so only the script's messages, plus any later ping, are compared.
    messages.clear();
    const QString calls = QStringLiteral(R"JS(
      var b = window.__zorviOsselBridge;
      var out = [];
      out.push(printTicket({ id: 1 }));
      printKdsTicket({ action: 'custom', x: 1 });
      printAcceptedOrder();
      connectPrinter();
      setPrinterRole('kds', { name: 'K' });
      clearPrinterRole('receipt');
      b.callHandler('PrintBridge');
      b.callHandler('PrintBridge', { a: 1 });
      b.callHandler('foo', { b: 2 });
      b.callHandler('foo');
      b.callHandler('foo', null);
      b.callHandler('printKdsTicket', { action: 'mine' });
      b.callHandler('setPrinterRole', 'ticket', { name: 'T' });
      window.Android = 5;
      Android.getPrinters();
      b.send('raw text');
      b.emit({ z: 1 });
      b.callHandler('foo', JSON.parse('{"__proto__":{"c":3}}'));
      b.callHandler('printAcceptedOrder', JSON.parse('{"__proto__":{"d":4},"status":"accepted"}'));
      window.PrintBridge.postMessage(JSON.stringify({
        aliases: ['zorviNativeBridge', 'NativePrintBridge', 'OsselPrintBridge', 'nativeBridge', 'androidBridge',
                  'AndroidBridge', 'appBridge', 'printerBridge', 'osselBridge', 'Android', 'ReactNativeWebView',
                  'ossel_inappwebview'].every(function (n) { return window[n] === b; }),
        webkit: webkit.messageHandlers.other === 1 && webkit.messageHandlers.nativeBridge === b,
        enumerable: Object.keys(window).indexOf('Android') < 0,
        ready: window.__ready > 0,
        returned: out[0] === true
      }));
    )JS");
    bool ran = false;
    // An immediately invoked coroutine. ran becomes true only after runJavaScript has finished.
    // State and ran are held by reference, which is valid because the test waits below.
    [](_WebViewPageState &s, QString script, bool &done) -> Task<> {
        co_await s.runJavaScript(script);
        done = true;
    }(state(), calls, ran);
    // Eighteen calls plus the closing summary make 19 messages. A ping may fall among them and is
    // removed before comparing.
    ASSERT_TRUE(waitUntil([&] { return ran && messages.size() >= 19; })) << messages.join('\n').toStdString();
    messages.removeAll(ping());
    // Per the expectations, a handler name with an object arrives as that object with the name as
    // action in front. PrintBridge with an object gives the bare object. A name alone gives the
    // bare name, but with null it gives {"action":"foo"}. window.Android = 5 leaves Android the
    // bridge, since Android.getPrinters still arrives.
    const QStringList expected = {
        R"({"action":"printTicket","order":{"id":1}})",
        R"({"action":"custom","x":1})",
        R"({"action":"printAcceptedOrder"})",
        R"({"action":"connectPrinter"})",
        R"({"action":"setPrinterRole","role":"kds","printer":{"name":"K"}})",
        R"({"action":"clearPrinterRole","role":"receipt"})",
        "PrintBridge",
        R"({"a":1})",
        R"({"action":"foo","b":2})",
        "foo",
        R"({"action":"foo"})",
        R"({"action":"mine"})",
        R"({"action":"setPrinterRole","role":"ticket","printer":{"name":"T"}})",
        R"({"action":"getPrinters"})",
        "raw text",
        R"({"z":1})",
        // A member named __proto__ is spread in as a member, not taken for the object's prototype.
        R"({"action":"foo","__proto__":{"c":3}})",
        R"({"action":"printAcceptedOrder","__proto__":{"d":4},"status":"accepted"})",
        R"({"aliases":true,"webkit":true,"enumerable":true,"ready":true,"returned":true})",
    };
    EXPECT_EQ(messages.mid(0, expected.size()), expected);
}

TEST_F(EngineFixture, RefusedStartAddressConnectionShowsOfflineAndRetryRecovers)
{
    // Nothing listens there, so the start address's connection is refused.
    const quint16 port = LoopbackHttpServer::closedPort();
    open(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    ASSERT_TRUE(waitUntil([&] { return state().screen() == Screen::offline; }));
    // Only the ending is checked: the first error line names the error domain and code.
    EXPECT_TRUE(log.lines().filter("WebView Error: ").value(0).endsWith("(g-io-error-quark 39)")) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(gtk_widget_get_visible(page->offlinePage()->widget()));

    // Behind the offline screen the engine shows no page of its own: nothing there has the
    // channel, and the view claims no address for the bridge's gate.
    ASSERT_TRUE(waitUntil([&] { return logged("PrintBridge ping sent."); }));
    EXPECT_EQ(state().currentUrl(), "");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // Reopens the freed port so retry has something to reach. The test is skipped if another
    // process took the port meanwhile.
    LoopbackHttpServer late(port);
    if (!late.isListening())
        GTEST_SKIP() << "the freed port was taken by someone else";
    late.setPage("/", "<!doctype html><title>back</title><p>back</p>");
    click(page->offlinePage()->retryButton());
    ASSERT_TRUE(waitUntil([&] { return state().screen() == Screen::ready; }));
    // The retry reached the new server.
    EXPECT_GT(late.requests(), 0);
}

TEST_F(EngineFixture, ForeignAddressesAreRefusedFramesQuietlyTopLevelWithTheOfflineScreen)
{
    // A frame loads from a foreign host at once, and 300 ms after load the top frame navigates to
    // another foreign host.
    server.setPage("/", R"(<!doctype html><html><body>
      <iframe src="https://frame.invalid/embedded"></iframe>
      <script>
        window.addEventListener('load', function () {
          setTimeout(function () { location.href = 'https://foreign.invalid/away'; }, 300);
        });
      </script></body></html>)");
    open(server.url());
    ASSERT_TRUE(waitUntil([&] { return logged("Blocked navigation outside Zorvi domain: https://frame.invalid/embedded"); }))
        << log.lines().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return logged("Blocked navigation outside Zorvi domain: https://foreign.invalid/away"); }))
        << log.lines().join('\n').toStdString();
    // The engine tells that a refused load was the top frame's once it has stopped it.
    ASSERT_TRUE(waitUntil([&] { return state().screen() == Screen::offline; })) << log.lines().join('\n').toStdString();
    EXPECT_FALSE(state()._lastAllowedUri.has_value());
    // The frame's refusal is logged once, not on every later event.
    EXPECT_EQ(log.lines().count("Blocked navigation outside Zorvi domain: https://frame.invalid/embedded"), 1);
    // Nothing that follows the refusal may bring the web application back on its own.
    QElapsedTimer settle;
    settle.start();
    waitUntil([&] { return settle.elapsed() > 1000; });
    EXPECT_EQ(state().screen(), Screen::offline) << log.lines().join('\n').toStdString();
}

TEST_F(EngineFixture, NewWindowsFollowTheEmbeddedRuleAndLeaveThePageAlone)
{
    server.setPage("/", R"(<!doctype html><html><body><script>
      window.addEventListener('load', function () { window.open('https://popup.invalid/ad'); });
    </script></body></html>)");
    open(server.url());
    ASSERT_TRUE(waitUntil([&] { return logged("Blocked navigation outside Zorvi domain: https://popup.invalid/ad"); }))
        << log.lines().join('\n').toStdString();
    // The popup is refused while the page keeps its screen and its last allowed address.
    EXPECT_NE(state().screen(), Screen::offline) << "a refused new window is not a top-level navigation";
    EXPECT_EQ(state()._lastAllowedUri, QUrl(server.url()));
}

TEST_F(EngineFixture, RetryAfterARefusedNavigationReloadsTheLastPageAndReopensTheBridge)
{
    server.setPage("/", "<!doctype html><title>pos</title><p>pos</p>");
    open(server.url());
    ASSERT_TRUE(waitUntil([&] { return messages.contains(ping()); }));
    bool ran = false;
    [](_WebViewPageState &s, bool &done) -> Task<> {
        // A top-level navigation to a foreign host, started from the page itself.
        co_await s.runJavaScript(QStringLiteral("location.href = 'https://foreign.invalid/';"));
        done = true;
    }(state(), ran);
    ASSERT_TRUE(waitUntil([&] { return state().screen() == Screen::offline; }));
    EXPECT_FALSE(state()._lastAllowedUri.has_value());

    // The request count and the message list are reset, so a new fetch and a new ping prove that
    // retry reloaded the page and reopened the bridge.
    const int requests = server.requests();
    messages.clear();
    click(page->offlinePage()->retryButton());
    ASSERT_TRUE(waitUntil([&] { return state().screen() == Screen::ready && messages.contains(ping()); }))
        << log.lines().join('\n').toStdString();
    // The count rises above the snapshot only if retry fetched from the local server again.
    EXPECT_GT(server.requests(), requests) << "the allowed page was fetched again";
    EXPECT_EQ(state()._lastAllowedUri, QUrl(server.url()));
}
