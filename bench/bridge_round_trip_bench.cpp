// The print bridge in the real web engine: the page posts getPrinterRoles on the PrintBridge
// channel, the dispatcher reads the roles from an isolated store and answers by running the
// page's onPrinterRolesReceived callback. The page times each round trip itself.
#include "app/app_platform.h"
#include "app/pages/web_view_page.h"
#include "app/prod_config.h"
#include "bench_support.h"
#include "core/printer/printer_service.h"
#include "core/shell/connectivity.h"
#include "core/shell/print_bridge_dispatcher.h"
#include "platform/composite_transport.h"
#include "platform/json_file_store.h"
#include "platform/network_transport.h"
#include "support/loopback_http_server.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <deque>
#include <memory>

using namespace zorvi;
using namespace std::chrono_literals;

namespace {

constexpr int kRoundTrips = 1000;
constexpr int kWarmUp = 50;

const QByteArray kPage = R"HTML(<!doctype html><html><head><meta charset="utf-8"><script>
(function () {
  var started = false;
  window.addEventListener('zorvi:ossel-bridge-ready', function () {
    if (started) return;
    started = true;
    var pending = null;
    window.onPrinterRolesReceived = function () { var done = pending; pending = null; if (done) done(); };
    function roundTrip() {
      return new Promise(function (resolve) {
        var start = performance.now();
        pending = function () { resolve(performance.now() - start); };
        getPrinterRoles();
      });
    }
    // Starts once the shell has stopped re-running its shim after the load (five seconds).
    setTimeout(async function () {
      for (var i = 0; i < WARM_UP; i++) await roundTrip();
      var times = [];
      for (var j = 0; j < ROUND_TRIPS; j++) times.push(await roundTrip());
      window.PrintBridge.postMessage(JSON.stringify({ benchResult: times }));
    }, 6000);
  });
})();
</script></head><body>POS</body></html>)HTML";

class QuietConnectivityMonitor final : public ConnectivityMonitor
{
public:
    ProviderSubscription subscribe(ReportHandler, ErrorHandler) override { return ProviderSubscription([] {}); }
};

// The production bridge handler's wiring, with a store of its own and a result channel.
class BenchBridgeHandler final : public BridgeMessageHandler, private BridgePage
{
public:
    BenchBridgeHandler(WebShellPage &page, const QString &storeDir, Clock &clock, LogSink &log, std::deque<double> &results)
        : m_page(page),
          m_service(m_transport, preferencesStoreProvider(std::make_shared<JsonFilePreferencesStore>(storeDir)), clock, log),
          m_dispatcher(*this, m_service, clock, log),
          m_results(results)
    {
    }

    void handleBridgeMessage(const QString &text) override
    {
        if (text.startsWith(u"{\"benchResult\"")) {
            const Json result = Json::parse(text.toStdString());
            for (const Json &ms : result["benchResult"])
                m_results.push_back(ms.get<double>() / 1000.0);
            return;
        }
        const std::optional<QUrl> last = m_page.lastAllowedUri();
        m_dispatcher.setLastAllowedUri(last ? Uri::tryParse(last->toString(QUrl::FullyEncoded)) : std::nullopt);
        m_dispatcher._handleBridgeMessage(text);
    }

private:
    Task<> runJavaScript(QString script) override { return m_page.runJavaScript(script); }

    WebShellPage &m_page;
    NetworkPrinterTransport m_network;
    CompositePrinterTransport m_transport{nullptr, &m_network, nullptr};
    PrinterService m_service;
    PrintBridgeDispatcher m_dispatcher;
    std::deque<double> &m_results;
};

struct EngineRun {
    QTemporaryDir storeDir;
    QtClock clock;
    bench::DiscardingLogSink log;
    ProviderContainer container{{appConfigProvider.overrideWithValue(std::make_shared<const ProdConfig>()),
                                 connectivityMonitorProvider.overrideWithValue(std::make_shared<QuietConnectivityMonitor>())}};
    testing::LoopbackHttpServer server;
    std::unique_ptr<WebViewPage> page;
    std::deque<double> seconds;

    EngineRun()
    {
        QByteArray html = kPage;
        html.replace("ROUND_TRIPS", QByteArray::number(kRoundTrips)).replace("WARM_UP", QByteArray::number(kWarmUp));
        server.setPage("/", html);
        WebShellSeams seams = productionWebShellSeams(clock);
        seams.makeBridgeHandler = [this](WebShellPage &shellPage, LogSink &sink) -> std::unique_ptr<BridgeMessageHandler> {
            return std::make_unique<BenchBridgeHandler>(shellPage, storeDir.path(), clock, sink, seconds);
        };
        page = std::make_unique<WebViewPage>(container, seams, WebViewPage::qtWebEngineController(log), clock, log,
                                             server.url());
        page->resize(1024, 700);
        page->show();
        bench::spinUntil([&] { return seconds.size() >= static_cast<std::size_t>(kRoundTrips); }, 120s,
                         "the page did not finish its round trips");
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

// One round trip per repetition, as timed by the page.
BENCHMARK(BM_BridgeRoundTrip)
    ->Iterations(1)
    ->Repetitions(kRoundTrips)
    ->UseManualTime()
    ->ComputeStatistics("p99", bench::p99)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    prepareProcessForWebEngine();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete run;
    QCoreApplication::processEvents();
    return 0;
}
