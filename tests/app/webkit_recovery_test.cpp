// A page whose process dies or stops answering, on the real engine: it comes back by itself a few
// times in a row, then the offline screen takes over and Retry brings it back.
#include "support/engine_view.h"
#include "support/loopback_http_server.h"
#include "support/wait_until.h"
#include "support/web_processes.h"

#include <gtest/gtest.h>

#include <webkit/webkit.h>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

WebKitWebViewController::Limits quickRecovery(int reloads)
{
    WebKitWebViewController::Limits limits;
    limits.recoveryReloads = reloads;
    limits.recoveryPause = 300ms;
    return limits;
}

qsizetype finishCount(const EngineView &page, const QString &url)
{
    return page.events.count(QStringLiteral("finished ") + url);
}

} // namespace

TEST(WebKitRecovery, APageWhoseProcessIsKilledOnEveryLoadComesBackTwiceThenGoesOfflineAndRetryRestoresIt)
{
    LoopbackHttpServer server;
    server.setPage("/", "<!doctype html><p>POS");
    EngineView page(EngineView::testPolicy(), quickRecovery(2));
    page.load(server.url());
    for (int load = 1; load <= 3; ++load) {
        SCOPED_TRACE(load);
        ASSERT_TRUE(waitUntil([&] { return finishCount(page, server.url()) == load; })) << page.events.join('\n').toStdString();
        ASSERT_GT(killWebProcesses(), 0);
        ASSERT_TRUE(waitUntil([&] { return page.controller().currentUrl().isEmpty(); }));
    }
    ASSERT_TRUE(waitUntil([&] { return page.events.last().startsWith("error"); })) << page.events.join('\n').toStdString();
    const QString reloading = QStringLiteral("WebView Error: The page's process crashed; reloading %1 in 300 ms").arg(server.url());
    EXPECT_EQ(page.logLines(), QStringList({reloading + " (attempt 1 of 2)", reloading + " (attempt 2 of 2)"}));
    EXPECT_EQ(page.events.last(), "error connect The page's process crashed again after 2 reloads in a row; press Retry "
                                  "to load it again (web-process 0)");
    EXPECT_EQ(page.controller().currentUrl(), "");

    // Retry starts the count afresh: the next crash is reloaded again.
    page.controller().reload();
    ASSERT_TRUE(waitUntil([&] { return finishCount(page, server.url()) == 4; })) << page.events.join('\n').toStdString();
    EXPECT_EQ(page.evaluate("document.body.innerText"), "POS");
    ASSERT_GT(killWebProcesses(), 0);
    ASSERT_TRUE(waitUntil([&] { return finishCount(page, server.url()) == 5; })) << page.events.join('\n').toStdString();
    EXPECT_EQ(page.logLines().last(), reloading + " (attempt 1 of 2)");
}

// Without reloads the first failure goes to the offline screen at once; Retry loads the page again.
TEST(WebKitRecovery, AnEndedProcessWithoutReloadsIsReportedAndRetryLoadsThePageAgain)
{
    LoopbackHttpServer server;
    server.setPage("/", "<!doctype html><p>POS");
    EngineView page(EngineView::testPolicy(), quickRecovery(0));
    page.load(server.url());
    ASSERT_TRUE(waitUntil([&] { return page.finishedLoading(server.url()); }));
    page.events.clear();
    webkit_web_view_terminate_web_process(page.controller().webView());
    ASSERT_TRUE(waitUntil([&] { return !page.events.isEmpty(); }));
    EXPECT_EQ(page.events, QStringList{"error connect The page's process ended (web-process 2)"});
    EXPECT_EQ(page.controller().currentUrl(), "");

    page.events.clear();
    page.controller().reload();
    ASSERT_TRUE(waitUntil([&] { return page.finishedLoading(server.url()); })) << page.events.join('\n').toStdString();
    EXPECT_EQ(page.evaluate("document.body.innerText"), "POS");
}

// A page stuck in a script answers no ping: its process is ended and the page loaded again.
TEST(WebKitRecovery, APageThatStopsRespondingIsLoadedAgain)
{
    LoopbackHttpServer server;
    server.setPage("/", "<!doctype html><p>stuck<script>addEventListener('load', function () {"
                        " setTimeout(function () { for (;;) {} }, 100); });</script>");
    WebKitWebViewController::Limits limits = quickRecovery(1);
    limits.recoveryPause = 1000ms;
    limits.responsivenessInterval = 300ms;
    limits.responsivenessLimit = 1000ms;
    EngineView page(EngineView::testPolicy(), limits);
    page.load(server.url());
    ASSERT_TRUE(waitUntil([&] { return !page.logLines().isEmpty(); })) << page.events.join('\n').toStdString();
    EXPECT_EQ(page.logLines(), QStringList{QStringLiteral("WebView Error: The page stopped responding; reloading %1 in "
                                                          "1000 ms (attempt 1 of 1)")
                                               .arg(server.url())});
    // What the server sends now is what the reload gets.
    server.setPage("/", "<!doctype html><p>POS");
    ASSERT_TRUE(waitUntil([&] { return finishCount(page, server.url()) == 2; })) << page.events.join('\n').toStdString();
    EXPECT_EQ(page.evaluate("document.body.innerText"), "POS");
    EXPECT_EQ(page.events.filter("error").size(), 0);
}
