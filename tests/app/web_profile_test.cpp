// The web application's session survives a restart of the shell. Two runs of this very test
// binary share one data folder: the first run's page stores a cookie and local storage and
// the process ends as the shell does; the second run's page finds both.
#include "app/pages/web_view_page.h"
#include "app/prod_config.h"
#include "app/webview/webkit_web_view_controller.h"
#include "support/engine_view.h"
#include "support/fake_web_view.h"
#include "support/loopback_http_server.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace zorvi;
using namespace zorvi::testing;

namespace {

const char kStep[] = "ZORVI_PROFILE_STEP";
const char kPort[] = "ZORVI_PROFILE_PORT";

class IgnoringHandler final : public BridgeMessageHandler
{
public:
    void handleBridgeMessage(const QString &) override {}
};

} // namespace

// One run of the shell's page; started by the test below with the step to take.
TEST(WebProfileRestartStep, StoreOrFindTheSession)
{
    const QByteArray step = qgetenv(kStep);
    if (step.isEmpty())
        GTEST_SKIP() << "a step of WebProfile.SessionSurvivesARestart, run by it in a process of its own";

    // Local storage belongs to an origin, port included: both runs serve the page on one port.
    LoopbackHttpServer server(quint16(qEnvironmentVariableIntValue(kPort)));
    ASSERT_TRUE(server.isListening());
    server.setPage("/", "<!doctype html><title>POS</title><p>POS</p>");

    QtClock clock;
    MemoryLogSink log;
    ProviderContainer container{{appConfigProvider.overrideWithValue(std::make_shared<const ProdConfig>()),
                                 connectivityMonitorProvider.overrideWithValue(std::make_shared<FakeConnectivityMonitor>())}};
    WebShellSeams seams = productionWebShellSeams(clock);
    seams.makeBridgeHandler = [](WebShellPage &, LogSink &) -> std::unique_ptr<BridgeMessageHandler> {
        return std::make_unique<IgnoringHandler>();
    };
    auto page = std::make_unique<WebViewPage>(
        container, seams, [&log](_WebViewPageState &) { return std::make_unique<WebKitWebViewController>(log); }, clock, log,
        server.url());
    auto window = std::make_unique<TestWindow>(page->widget());
    ASSERT_TRUE(waitUntil([&] { return page->state().screen() == _WebViewPageState::Screen::ready; }))
        << log.lines().join('\n').toStdString();

    GtkWidget *view = page->state().controller()->view();
    const auto evaluate = [view](const QString &script) { return evaluateInPage(view, script).toStdString(); };
    if (step == "store") {
        EXPECT_EQ(evaluate("localStorage.setItem('cashier', 'Ana'); document.cookie = 'session=s3cr3t; max-age=86400; path=/'; "
                           "document.cookie"),
                  "session=s3cr3t");
    } else {
        EXPECT_EQ(evaluate("JSON.stringify([localStorage.getItem('cashier'), document.cookie])"), R"(["Ana","session=s3cr3t"])");
    }
    // Closing the shell: the window and the page go before the application object.
    window.reset();
    page.reset();
    QCoreApplication::processEvents();
}

TEST(WebProfile, SessionSurvivesARestart)
{
    QTemporaryDir home;
    const quint16 port = LoopbackHttpServer::closedPort();
    for (const char *step : {"store", "find"}) {
        SCOPED_TRACE(step);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kStep, step);
        environment.insert(kPort, QString::number(port));
        environment.insert("ZORVI_TEST_HOME", home.path());
        QProcess run;
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=WebProfileRestartStep.*"});
        ASSERT_TRUE(run.waitForFinished(90000)) << "the run did not end";
        const QString output = QString::fromUtf8(run.readAll());
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test") && !output.contains("SKIPPED")) << output.toStdString();
    }
}
