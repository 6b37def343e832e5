// The print bridge in the real web engine (WebKitGTK, the production web view adapter): the page
// posts getPrinterRoles on the PrintBridge channel, the dispatcher reads the roles from an isolated
// store and answers by running the page's onPrinterRolesReceived callback, which posts the next
// getPrinterRoles at once. One round trip is the time between two consecutive getPrinterRoles
// messages reaching the bridge handler, on the host's monotonic clock: it covers the dispatcher,
// the answer script's way into the page, the callback and the message's way back. The page cannot
// time it itself: WebKit clamps performance.now() to a millisecond.
#include "app/app_platform.h"
#include "app/app_runner.h"
#include "app/pages/web_view_page.h"
#include "app/prod_config.h"
#include "app/webview/webkit_web_view_controller.h"
#include "bench_support.h"
#include "core/log/log_sink.h"
#include "core/printer/printer_service.h"
#include "core/shell/connectivity.h"
#include "core/shell/print_bridge_dispatcher.h"
#include "core/shell/uri.h"
#include "platform/composite_transport.h"
#include "platform/json_file_store.h"
#include "platform/network_transport.h"
#include "support/engine_view.h"
#include "support/loopback_http_server.h"
#include "support/private_display.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtk/gtk.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <vector>

using namespace zorvi;
using namespace std::chrono_literals;

namespace {

constexpr int kRoundTrips = 1000;
constexpr int kWarmUp = 50;
// n round trips lie between n + 1 messages.
constexpr int kMessages = kWarmUp + kRoundTrips + 1;

const QByteArray kPage = R"HTML(<!doctype html><html><head><meta charset="utf-8"><script>
(function () {
  var started = false;
  window.addEventListener('zorvi:ossel-bridge-ready', function () {
    if (started) return;
    started = true;
    var left = MESSAGES;
    window.onPrinterRolesReceived = function () { if (--left > 0) getPrinterRoles(); };
    // Starts once the shell has stopped re-running its shim after the load (five seconds).
    setTimeout(getPrinterRoles, 6000);
  });
})();
</script></head><body>POS</body></html>)HTML";

class QuietConnectivityMonitor final : public ConnectivityMonitor
{
public:
    ProviderSubscription subscribe(ReportHandler, ErrorHandler) override { return ProviderSubscription([] {}); }
};

// The production bridge handler's wiring, with a store of its own; notes when each
// getPrinterRoles message arrives, before the dispatcher sees it.
class BenchBridgeHandler final : public BridgeMessageHandler, private BridgePage
{
public:
    using Arrivals = std::vector<std::chrono::steady_clock::time_point>;

    BenchBridgeHandler(WebShellPage &page, const QString &storeDir, Clock &clock, LogSink &log, Arrivals &arrivals)
        : m_page(page),
          m_service(m_transport, preferencesStoreProvider(std::make_shared<JsonFilePreferencesStore>(storeDir, log)), clock, log),
          m_dispatcher(*this, m_service, clock, log),
          m_arrivals(arrivals)
    {
    }

    void handleBridgeMessage(const QString &text) override
    {
        if (text.contains(u"\"getPrinterRoles\""))
            m_arrivals.push_back(std::chrono::steady_clock::now());
        const std::optional<QUrl> last = m_page.lastAllowedUri();
        m_dispatcher.setLastAllowedUri(last ? Uri::tryParse(last->toString(QUrl::FullyEncoded)) : std::nullopt);
        m_dispatcher._handleBridgeMessage(text);
    }

private:
    Task<> runJavaScript(QString script) override { return m_page.runJavaScript(script); }
    std::optional<QString> currentUrl() const override { return m_page.currentUrl(); }

    WebShellPage &m_page;
    NetworkPrinterTransport m_network;
    CompositePrinterTransport m_transport{nullptr, &m_network, nullptr};
    PrinterService m_service;
    PrintBridgeDispatcher m_dispatcher;
    Arrivals &m_arrivals;
};

struct EngineRun {
    QTemporaryDir storeDir;
    QtClock clock;
    NullLogSink log;
    ProviderContainer container{{appConfigProvider.overrideWithValue(std::make_shared<const ProdConfig>()),
                                 connectivityMonitorProvider.overrideWithValue(std::make_shared<QuietConnectivityMonitor>())}};
    testing::LoopbackHttpServer server;
    BenchBridgeHandler::Arrivals arrivals;
    std::unique_ptr<WebViewPage> page;
    std::unique_ptr<testing::TestWindow> window;
    std::deque<double> seconds;

    EngineRun()
    {
        QByteArray html = kPage;
        server.setPage("/", html.replace("MESSAGES", QByteArray::number(kMessages)));
        WebShellSeams seams = productionWebShellSeams(clock);
        seams.makeBridgeHandler = [this](WebShellPage &shellPage, LogSink &sink) -> std::unique_ptr<BridgeMessageHandler> {
            return std::make_unique<BenchBridgeHandler>(shellPage, storeDir.path(), clock, sink, arrivals);
        };
        page = std::make_unique<WebViewPage>(
            container, seams, [this](_WebViewPageState &) { return std::make_unique<WebKitWebViewController>(log); },
            clock, log, server.url());
        window = std::make_unique<testing::TestWindow>(page->widget());
        testing::spinUntil([&] { return arrivals.size() >= static_cast<std::size_t>(kMessages); }, 120s,
                         "the page did not finish its round trips");
        for (std::size_t i = kWarmUp + 1; i < arrivals.size(); ++i)
            seconds.push_back(std::chrono::duration<double>(arrivals[i] - arrivals[i - 1]).count());
    }

    ~EngineRun()
    {
        // The web view goes before the application object.
        window.reset();
        page.reset();
        QCoreApplication::processEvents();
    }
};

EngineRun *run = nullptr;

void BM_BridgeRoundTrip(benchmark::State &state)
{
    if (!run)
        run = new EngineRun;
    for (auto _ : state) {
        if (run->seconds.empty()) {
            state.SkipWithError("no round trips left");
            break;
        }
        state.SetIterationTime(run->seconds.front());
        run->seconds.pop_front();
    }
}

} // namespace

// One round trip per repetition, as timed by the host.
BENCHMARK(BM_BridgeRoundTrip)
    ->Iterations(1)
    ->Repetitions(kRoundTrips)
    ->UseManualTime()
    ->ComputeStatistics("p99", testing::p99)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// GTK and WebKit need a display: an Xvfb of the benchmark's own, as the app tests have.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // A web profile and a preferences store of its own, never the user's.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    testing::PrivateDisplay display;
    if (!display.error().isEmpty() || !gtk_init_check()) {
        std::fprintf(stderr, "bridge benchmark: no display: %s\n", qPrintable(display.error()));
        return 1;
    }
    prepareProcess();
    QCoreApplication app(argc, argv);
    try {
        requireSharedMainLoop();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bridge benchmark: %s\n", error.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete run;
    return 0;
}
