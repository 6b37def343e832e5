/*
 * Drives WebViewPage against a fake web view and checks its screens, log lines, bridge gate and
 * timers. The fixture gives the page a provider container holding the production config and a fake
 * connectivity monitor, and open() builds the page with a factory whose controllers all write into
 * the shared WebViewRecord, so tests read back the calls and scripts the page made and fire
 * delegate callbacks through it. Time comes from a VirtualClock, and posted work runs only inside
 * drainPostedWork(), so each test chooses when queued scripts and timers run.
 */
#include "app/pages/offline_page.h"
#include "app/pages/web_view_page.h"
#include "app/prod_config.h"
#include "support/event_loop.h"
#include "support/fake_web_view.h"
#include "support/widget_tree.h"

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;
using Screen = _WebViewPageState::Screen;

namespace {

// Start address on the service domain over https; the tests below treat it as allowed both at the
// top level and by the bridge gate.
const QString kStart = QStringLiteral("https://app." ZORVI_SERVICE_DOMAIN "/pos");

struct PageFixture : ::testing::Test {
    VirtualClock clock;
    MemoryLogSink log;
    // The same monitor is handed to the container and kept here, so tests can report connectivity
    // changes straight to the page.
    std::shared_ptr<FakeConnectivityMonitor> monitor = std::make_shared<FakeConnectivityMonitor>();
    // The page reads its config and connectivity through this container, so these overrides are
    // what it sees.
    ProviderContainer container{{appConfigProvider.overrideWithValue(std::make_shared<const ProdConfig>()),
                                 connectivityMonitorProvider.overrideWithValue(monitor)}};
    // Replaced between rounds in RefusedStartAddressStaysOfflineForGood; open() binds whichever
    // record this holds at that moment.
    std::shared_ptr<WebViewRecord> web = std::make_shared<WebViewRecord>();
    std::unique_ptr<WebViewPage> page;

    void open(const QString &initialUrl = kStart)
    {
        // The factory captures this copy, so reassigning `web` later does not redirect what an
        // already opened page's controller records.
        auto record = web;
        // The new page is built before the assignment destroys the previous one, so two pages
        // exist briefly when open() runs twice.
        page = std::make_unique<WebViewPage>(
            container, productionWebShellSeams(clock),
            [record](_WebViewPageState &) { return std::make_unique<FakeWebViewController>(record); }, clock, log,
            initialUrl);
    }
    void TearDown() override
    {
        // Script runs still queued on the event loop finish while the log and clock exist.
        page.reset();
        drainPostedWork();
    }
    _WebViewPageState &state() { return page->state(); }
    // A page load as the web view reports it.
    void load(const QString &url, std::initializer_list<int> progress = {10, 100})
    {
        // The default sends progress 10 then 100; an empty list sends only the start and finish
        // reports, which WithoutProgressReportsTheEmptyBarStays relies on.
        web->delegate.onPageStarted(url);
        for (int p : progress)
            web->delegate.onProgress(p);
        web->delegate.onPageFinished(url);
    }
    // Each fired timer may post work or arm another timer, so a drain follows every firing; the
    // loop ends only once no timer is pending.
    void settle()
    {
        drainPostedWork();
        while (clock.hasPendingTimers()) {
            clock.fireNext();
            drainPostedWork();
        }
    }
};

} // namespace

TEST_F(PageFixture, AllowedStartAddressSetsUpTheWebViewInOrder)
{
    open();
    // Compared as one whole list, so a reordered, extra or missing call all fail.
    EXPECT_EQ(web->calls, (QStringList{"enableJavaScript", "addJavaScriptChannel PrintBridge", "setNavigationDelegate",
                                       "loadRequest " + kStart, "setBackgroundColor #ffffffff"}));
    EXPECT_EQ(state().screen(), Screen::loading);
    EXPECT_TRUE(page->progressBarShown());
    EXPECT_EQ(state()._lastAllowedUri, QUrl(kStart));
    // An allowed start address writes no log line.
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(PageFixture, RefusedStartAddressStaysOfflineForGood)
{
    // Refused in turn: a foreign host, the service domain over plain http, an empty address and an
    // IPv6 literal with no closing bracket.
    for (const QString &url : {QStringLiteral("https://zorvi.example.com/"), QStringLiteral("http://app." ZORVI_SERVICE_DOMAIN "/"),
                               QString(), QStringLiteral("http://[::1")}) {
        // A fresh record and an empty log each round, so nothing left by the previous round's page
        // counts.
        web = std::make_shared<WebViewRecord>();
        log.clear();
        open(url);
        EXPECT_EQ(log.lines(), QStringList{"Blocked initial WebView URL: " + url});
        EXPECT_TRUE(web->calls.isEmpty()) << "nothing loaded, no channel, no handlers: " << url.toStdString();
        EXPECT_EQ(state().screen(), Screen::offline);
        EXPECT_FALSE(state()._lastAllowedUri.has_value());
        // No address was ever allowed, so retry leaves the screen offline.
        click(page->offlinePage()->retryButton());
        EXPECT_EQ(state().screen(), Screen::offline) << "retry has nothing to bring back";
    }
}

TEST_F(PageFixture, NavigationRequestsFollowTopLevelAndEmbeddedRules)
{
    open();
    load(kStart);
    struct Row {
        QString url;
        bool mainFrame;
        bool allowed;
    };
    // Top-level rows allow another service subdomain with path, query and fragment, and a loopback
    // address with a port; frame rows allow about:blank and about:srcdoc and refuse a foreign host
    // and a javascript: address.
    const Row rows[] = {
        {"https://kds." ZORVI_SERVICE_DOMAIN "/x?y#z", true, true},
        {"http://127.0.0.1:8080/", true, true},
        {"about:blank", false, true},
        {"about:srcdoc", false, true},
        {"https://elsewhere.example/frame", false, false},
        {"javascript:alert(1)", false, false},
    };
    for (const Row &row : rows) {
        log.clear();
        // Every refused row here is a frame request, so each adds exactly one log line while the
        // screen stays ready.
        EXPECT_EQ(web->delegate.onNavigationRequest(row.url, row.mainFrame), row.allowed) << row.url.toStdString();
        EXPECT_EQ(log.lines().size(), row.allowed ? 0 : 1) << row.url.toStdString();
        EXPECT_EQ(state().screen(), Screen::ready) << "no request so far is a refused top-level one";
    }
    // The log is cleared each round, so only the last row's line remains.
    EXPECT_EQ(log.lines(), QStringList{"Blocked navigation outside Zorvi domain: javascript:alert(1)"});

    // Rebuilds counted before the refusal, to show it redraws the page.
    const int builds = page->screenUpdateCount();
    // A refused top-level request turns the screen offline and clears _lastAllowedUri.
    EXPECT_FALSE(web->delegate.onNavigationRequest("https://elsewhere.example/", true));
    EXPECT_EQ(log.lines().last(), "Blocked navigation outside Zorvi domain: https://elsewhere.example/");
    EXPECT_EQ(state().screen(), Screen::offline);
    EXPECT_FALSE(state()._lastAllowedUri.has_value()) << "the bridge gate closes";
    EXPECT_GT(page->screenUpdateCount(), builds);

    // The bridge refuses messages until an allowed page starts again (after retry).
    web->channel(R"({"action":"__bridgePing"})");
    EXPECT_EQ(log.lines().last(), "PrintBridge blocked outside allowed Zorvi domain.");
    click(page->offlinePage()->retryButton());
    // Retry only reloads; the screen leaves offline when onPageStarted reports an allowed address,
    // which also reopens the bridge, as the ping below shows.
    EXPECT_EQ(web->calls.last(), "reload");
    EXPECT_EQ(state().screen(), Screen::offline) << "retry itself changes nothing";
    web->delegate.onPageStarted(kStart);
    EXPECT_EQ(state().screen(), Screen::loading);
    web->channel(R"({"action":"__bridgePing"})");
    EXPECT_EQ(log.lines().last(), "PrintBridge ping received.");
}

// A refused address cannot write lines that look like the shell's own: its control characters
// show as escapes on the one line that names it.
TEST_F(PageFixture, RefusedAddressesAreLoggedOnOneLine)
{
    open();
    load(kStart);
    const struct {
        QString url;
        QString line;
    } rows[] = {
        {"https://evil.example/\nPrintBridge ping received.",
         "Blocked navigation outside Zorvi domain: https://evil.example/\\nPrintBridge ping received."},
        {"javascript:1\r\n[PrinterService] connectPrinter: ready. connected=true\t\x1b" + QString(QChar(0x2028)) + "%1",
         "Blocked navigation outside Zorvi domain: javascript:1\\r\\n[PrinterService] connectPrinter: ready. connected=true"
         "\\t\\x1b\\u2028%1"},
        {"https://elsewhere.example/a\\nb", "Blocked navigation outside Zorvi domain: https://elsewhere.example/a\\nb"},
    };
    for (const auto &row : rows) {
        log.clear();
        // Passed as a frame request, so the screen is untouched and each row writes exactly one
        // line.
        EXPECT_FALSE(web->delegate.onNavigationRequest(row.url, false));
        EXPECT_EQ(log.lines(), QStringList{row.line});
    }
}

TEST_F(PageFixture, ALoadRefusedAsAFrameThatWasTopLevelLeavesThePageWithoutASecondLine)
{
    open();
    load(kStart);
    log.clear();
    // The engine cannot tell the frame when it asks; the refused load turns out to be top-level later.
    EXPECT_FALSE(web->delegate.onNavigationRequest("https://elsewhere.example/", false));
    // Refused as a frame, the page stays on its ready screen.
    EXPECT_EQ(state().screen(), Screen::ready);
    // The later top-level report turns the screen offline and closes the gate but adds no second
    // log line.
    web->delegate.onTopLevelNavigationRefused("https://elsewhere.example/");
    EXPECT_EQ(state().screen(), Screen::offline);
    EXPECT_FALSE(state()._lastAllowedUri.has_value()) << "the bridge gate closes";
    EXPECT_EQ(log.lines(), QStringList{"Blocked navigation outside Zorvi domain: https://elsewhere.example/"});
}

TEST_F(PageFixture, PageEventsMoveBetweenLoadingAndReady)
{
    open();
    web->delegate.onPageStarted(kStart);
    web->delegate.onProgress(40);
    // A report of 40 is stored as the fraction 0.4, which the bar shows unchanged.
    EXPECT_DOUBLE_EQ(state()._progress, 0.4);
    EXPECT_DOUBLE_EQ(page->progressBarFraction(), 0.4);
    web->delegate.onProgress(100);
    EXPECT_EQ(state().screen(), Screen::loading) << "still loading until the page finishes";
    web->delegate.onPageFinished(kStart);
    EXPECT_EQ(state().screen(), Screen::ready);
    EXPECT_FALSE(page->progressBarShown());

    // A started address the top-level rule refuses keeps the last allowed one, and progress is not reset.
    web->delegate.onPageStarted("https://elsewhere.example/");
    EXPECT_EQ(state()._lastAllowedUri, QUrl(kStart));
    EXPECT_EQ(state().screen(), Screen::loading);
    // Progress still holds 1.0 from the finished load.
    EXPECT_DOUBLE_EQ(state()._progress, 1.0);
}

TEST_F(PageFixture, WithoutProgressReportsTheEmptyBarStays)
{
    open();
    load(kStart, {});
    // Finish clears _isLoading, yet with no progress reports the screen stays on loading with an
    // empty bar: ready needs both the finish report and full progress.
    EXPECT_FALSE(state()._isLoading);
    EXPECT_EQ(state().screen(), Screen::loading);
    EXPECT_TRUE(page->progressBarShown());
    EXPECT_DOUBLE_EQ(page->progressBarFraction(), 0.0);
}

TEST_F(PageFixture, UnreachableErrorsShowOfflineAndRetryReturns)
{
    struct Row {
        WebResourceErrorKind kind;
        bool offline;
    };
    // Connect, host lookup and timeout errors switch to offline; any other kind is logged and
    // leaves the screen alone.
    const Row rows[] = {{WebResourceErrorKind::connect, true},
                        {WebResourceErrorKind::hostLookup, true},
                        {WebResourceErrorKind::timeout, true},
                        {WebResourceErrorKind::other, false}};
    open();
    for (const Row &row : rows) {
        // Each round starts with a fresh load, so the previous round's offline screen is left
        // before the next error arrives.
        load(kStart);
        log.clear();
        web->delegate.onWebResourceError({QStringLiteral("net::ERR_SOMETHING (-1)"), row.kind, -1});
        EXPECT_EQ(log.lines(), QStringList{"WebView Error: net::ERR_SOMETHING (-1)"});
        EXPECT_EQ(state().screen() == Screen::offline, row.offline) << int(row.kind);
        if (row.offline) {
            click(page->offlinePage()->retryButton());
            EXPECT_EQ(web->calls.last(), "reload");
            EXPECT_EQ(state().screen(), Screen::offline);
            // Only a start report for an allowed address leaves offline.
            web->delegate.onPageStarted(kStart);
            EXPECT_EQ(state().screen(), Screen::loading);
        }
    }
}

TEST_F(PageFixture, ConnectivityOnlyTogglesTheBanner)
{
    open();
    load(kStart);
    EXPECT_FALSE(page->bannerShown()) << "connected until the monitor says otherwise";
    const int builds = page->screenUpdateCount();
    // A report with kind none shows the banner without changing the screen.
    monitor->report({ConnectionKind::none});
    EXPECT_TRUE(page->bannerShown());
    EXPECT_EQ(state().screen(), Screen::ready) << "losing the network does not leave the web application";
    monitor->report({ConnectionKind::none});
    // An empty report counts as disconnected as well: the banner value stays true, so no rebuild
    // follows.
    monitor->report({});
    EXPECT_EQ(page->screenUpdateCount(), builds + 1) << "same boolean, no rebuild";
    monitor->report({ConnectionKind::wifi});
    EXPECT_FALSE(page->bannerShown());
    EXPECT_EQ(page->screenUpdateCount(), builds + 2);
    EXPECT_EQ(web->calls.count("reload"), 0) << "regaining the network does not reload";

    // Once an unreachable error has shown offline, the banner stays hidden whatever connectivity
    // reports.
    web->delegate.onWebResourceError({"down", WebResourceErrorKind::connect, -102});
    monitor->report({ConnectionKind::none});
    EXPECT_EQ(state().screen(), Screen::offline) << "the offline screen wins whatever the connectivity";
    EXPECT_FALSE(page->bannerShown());
}

TEST_F(PageFixture, PageFinishRunsTheShimAndDisposalStopsTheKeepAlive)
{
    open();
    load(kStart);
    // The shim and ping scripts run only once posted work is drained after the finish report.
    drainPostedWork();
    EXPECT_EQ(web->scripts, (QStringList{bridgeShimScript(), bridgePingScript()}));
    // Two more shim runs fall within 2000 ms of virtual time, and the reinstall timer stays armed.
    clock.advance(2000ms);
    drainPostedWork();
    EXPECT_EQ(web->scripts.count(bridgeShimScript()), 3);
    EXPECT_TRUE(state().hasBridgeReinstallTimer());

    page.reset();
    // settle() fires every timer left after the reset; the shim count must not move.
    settle();
    EXPECT_EQ(web->scripts.count(bridgeShimScript()), 3) << "no shim runs after the page is gone";
}

TEST_F(PageFixture, ReportsAfterTheScreenIsGoneChangeNoStateButStillSetUpTheBridge)
{
    open();
    // Marks the screen as gone while the controller still reports events.
    state().shown = false;
    web->delegate.onPageStarted(kStart);
    web->delegate.onProgress(100);
    web->delegate.onWebResourceError({"refused", WebResourceErrorKind::connect, -102});
    EXPECT_FALSE(web->delegate.onNavigationRequest("https://elsewhere.example/", true));
    web->delegate.onPageFinished(kStart);
    drainPostedWork();
    // State keeps its opening values, and even the refused top-level request leaves
    // _lastAllowedUri set, while the finish still runs the shim once and the error is still
    // logged.
    EXPECT_TRUE(state()._isLoading);
    EXPECT_DOUBLE_EQ(state()._progress, 0.0);
    EXPECT_FALSE(state()._hasError);
    EXPECT_TRUE(state()._lastAllowedUri.has_value());
    EXPECT_EQ(web->scripts.count(bridgeShimScript()), 1);
    EXPECT_TRUE(log.lines().contains("WebView Error: refused"));
}
