// Failed loads on the real engine: each is reported once, with its kind, and the engine's own
// error page never stands in for the web application. Only loopback addresses are used; the
// unknown host has a label too long for any name server, so no lookup leaves the machine (the
// resolver refuses it before asking), and only a page can ask for it (QUrl refuses it too).
#include "support/engine_view.h"
#include "support/loopback_http_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <webkit/webkit.h>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

struct ErrorCase {
    const char *name;
    LoopbackHttpServer::Fault fault; // of the server at the address, if one listens
    QString url;                     // {server} the faulty server; empty for it
    const char *kind;
    const char *code;
    bool fromPage = false; // asked for by an application page already shown, else loaded at once
};

} // namespace

TEST(WebKitLoadErrors, EachFailureIsReportedWithItsKindAndRetryLoadsTheAddressAgain)
{
    using Fault = LoopbackHttpServer::Fault;
    const QString unknownHost = QStringLiteral("https://%1.zorvi.test/").arg(QString(64, u'a'));
    const ErrorCase cases[] = {
        {"connection refused", Fault::none, QStringLiteral("http://127.0.0.1:%1/").arg(LoopbackHttpServer::closedPort()),
         "connect", "(g-io-error-quark 39)"},
        {"unknown host", Fault::none, unknownHost, "hostLookup", "(g-resolver-error-quark 0)", true},
        {"connection reset", Fault::reset, {}, "connect", "(g-io-error-quark 44)"},
        {"closed without an answer", Fault::close, {}, "connect", "(g-io-error-quark 34)"},
        {"server that never answers", Fault::neverAnswer, {}, "timeout", "(g-io-error-quark 24)"},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.setPage("/", "<!doctype html><title>back</title><p>back");
        server.setFault(c.fault);
        const QString url = c.url.isEmpty() ? server.url() : c.url;
        WebKitWebViewController::Limits limits;
        limits.stallLimit = 1500ms;
        EngineView page(EngineView::testPolicy(), limits);
        LoopbackHttpServer application;
        if (c.fromPage) {
            application.setPage("/", "<!doctype html><script>addEventListener('load', function () { location.href = '"
                                         + url.toUtf8() + "'; });</script>");
            page.load(application.url());
            ASSERT_TRUE(waitUntil([&] { return page.finishedLoading(application.url()); }));
            page.events.clear();
        } else {
            page.load(url);
        }
        ASSERT_TRUE(waitUntil([&] { return page.finishedLoading(url); })) << page.events.join('\n').toStdString();
        ASSERT_EQ(page.events.size(), 3) << page.events.join('\n').toStdString();
        EXPECT_EQ(page.events[0], "started " + url);
        EXPECT_TRUE(page.events[1].startsWith(QStringLiteral("error %1 ").arg(QString::fromLatin1(c.kind))))
            << page.events[1].toStdString();
        EXPECT_TRUE(page.events[1].endsWith(QString::fromLatin1(c.code))) << page.events[1].toStdString();
        EXPECT_EQ(page.events[2], "finished " + url);
        // No error page of the engine's own: what showed before (here nothing) stays, with its address.
        EXPECT_EQ(page.controller().currentUrl(), c.fromPage ? application.url() : QString());
        if (!c.fromPage) {
            EXPECT_EQ(page.evaluate("document.body ? document.body.innerText : ''"), "");
        }

        if (c.url.isEmpty()) {
            server.setFault(Fault::none);
            page.events.clear();
            page.controller().reload();
            ASSERT_TRUE(waitUntil([&] { return page.finishedLoading(url); })) << page.events.join('\n').toStdString();
            EXPECT_EQ(page.events, (QStringList{"started " + url, "finished " + url}));
            EXPECT_EQ(page.controller().currentUrl(), url);
        }
    }
}

// After a page of the application has shown, a failed navigation leaves that page in place and
// claims its address; Retry goes for the address that failed.
TEST(WebKitLoadErrors, AFailedNavigationKeepsThePageShownAndRetryGoesForTheFailedAddress)
{
    LoopbackHttpServer server;
    LoopbackHttpServer down;
    server.setPage("/", "<!doctype html><p>POS");
    down.setPage("/", "<!doctype html><p>up again");
    down.setFault(LoopbackHttpServer::Fault::reset);
    EngineView page;
    page.load(server.url());
    ASSERT_TRUE(waitUntil([&] { return page.finishedLoading(server.url()); }));
    page.events.clear();
    page.load(down.url());
    ASSERT_TRUE(waitUntil([&] { return page.finishedLoading(down.url()); })) << page.events.join('\n').toStdString();
    EXPECT_EQ(page.controller().currentUrl(), server.url());
    EXPECT_EQ(page.evaluate("document.body.innerText"), "POS");

    down.setFault(LoopbackHttpServer::Fault::none);
    page.events.clear();
    page.controller().reload();
    ASSERT_TRUE(waitUntil([&] { return page.finishedLoading(down.url()); })) << page.events.join('\n').toStdString();
    EXPECT_EQ(page.evaluate("document.body.innerText"), "up again");
}

TEST(WebKitLoadErrors, ProgressRisesToAHundredBeforeThePageFinishes)
{
    LoopbackHttpServer server;
    server.setPage("/", "<!doctype html><p>POS");
    EngineView page;
    page.load(server.url());
    ASSERT_TRUE(waitUntil([&] { return page.finishedLoading(server.url()); }));
    EXPECT_TRUE(std::is_sorted(page.progress.begin(), page.progress.end())) << page.progress.size();
    EXPECT_EQ(page.progressAtFinish, QList<int>{100});
}
