// Where the application's window may go, on the real engine. Every request that leaves for a host
// other than the local machine goes to a recording proxy on the loopback, so a refused load can be
// seen never to leave; pages come from loopback servers.
#include "app/webview/web_profile.h"
#include "support/engine_view.h"
#include "support/loopback_http_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <array>

#include <webkit/webkit.h>

using namespace zorvi;
using namespace zorvi::testing;

namespace {

// How the loaded page starts the load: assigning location.href, appending an iframe, or calling
// window.open.
enum class Via { topLevel, frame, window };

struct NavigationCase {
    const char *name;
    Via via;
    QString target;        // {app} 127.0.0.1, {local} localhost (both the app's server), {loop2} 127.0.0.2
    QStringList reached;   // request targets that must arrive (paths on the app's server, proxy targets)
    QStringList notReached;
    bool blocked;          // logged as refused, once, with the target's address (or the redirect's)
    // Empty means the target itself is the logged address; redirect cases set the redirect's
    // destination here.
    QString blockedUrl = {};
    // In the table, only refused top-level loads set this.
    bool offline = false;
    int windows = 0;
};

struct NavigationFixture : ::testing::Test {
    LoopbackHttpServer server;
    // A second loopback address on its own server, which the top-level and frame rules refuse.
    LoopbackHttpServer loop2{0, QHostAddress(QStringLiteral("127.0.0.2"))};
    // Records every request that was sent through the proxy, by its request target.
    LoopbackHttpServer proxy;

    void SetUp() override
    {
        ASSERT_TRUE(loop2.isListening());
        const char *const direct[] = {"localhost", "127.0.0.1", nullptr};
        WebKitNetworkProxySettings *settings =
            webkit_network_proxy_settings_new(proxy.url().chopped(1).toUtf8().constData(), direct);
        // Set on the shared network session, so TearDown must put the default mode back for later
        // tests.
        webkit_network_session_set_proxy_settings(WebProfile::networkSession(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
        webkit_network_proxy_settings_free(settings);
    }
    void TearDown() override
    {
        webkit_network_session_set_proxy_settings(WebProfile::networkSession(), WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
    }
    QString expand(QString text) const
    {
        return text.replace("{app}", QStringLiteral("http://127.0.0.1:%1").arg(server.port()))
            .replace("{local}", QStringLiteral("http://localhost:%1").arg(server.port()))
            .replace("{loop2}", QStringLiteral("http://127.0.0.2:%1").arg(loop2.port()));
    }
    using Marks = std::array<qsizetype, 3>;
    // Request counts per server, taken before a case; targetsSince reads only entries past them,
    // so requests from earlier cases never count.
    Marks mark() const { return {server.targets().size(), loop2.targets().size(), proxy.targets().size()}; }
    // The request targets that arrived anywhere since `from`.
    QStringList targetsSince(const Marks &from) const
    {
        QStringList all;
        const LoopbackHttpServer *origins[] = {&server, &loop2, &proxy};
        // Same order as the counts in Marks: app server, loop2, proxy.
        for (std::size_t i = 0; i < 3; ++i)
            for (const QByteArray &target : origins[i]->targets().mid(from[i]))
                all << QString::fromUtf8(target);
        return all;
    }
};

} // namespace

TEST_F(NavigationFixture, EachLoadGoesWhereThePolicySaysAndARefusedOneNeverLeaves)
{
    server.setPage("/next", "<!doctype html><p>next");
    server.setPage("/landed", "<!doctype html><p>landed");
    server.setPage("/popup", "<!doctype html><p>popup");
    server.setPage("/sentinel", "<!doctype html><p>sentinel");
    server.setRedirect("/out", "http://foreign.test/out-target");
    server.setRedirect("/frame-out", "http://foreign.test/frame-out-target");
    server.setRedirect("/in", expand("{app}/landed").toUtf8());
    server.setRedirect("/to-embedded", "https://embedded.test/to-embedded-target");

    // Https targets reach the proxy only as a CONNECT to host:443, because it sees a tunnel; plain
    // http targets arrive as full addresses.
    const NavigationCase cases[] = {
        {"allowed local page", Via::topLevel, "{local}/next", {"/next"}, {}, false},
        {"service domain over https", Via::topLevel, "https://app.zorvi.test/", {"CONNECT app.zorvi.test:443"}, {}, false},
        {"embedded-only host at the top", Via::topLevel, "https://embedded.test/top", {}, {"CONNECT embedded.test:443"}, true, {}, true},
        {"foreign host", Via::topLevel, "http://foreign.test/top", {}, {"http://foreign.test/top"}, true, {}, true},
        {"service domain over http", Via::topLevel, "http://app.zorvi.test/", {}, {"http://app.zorvi.test/"}, true, {}, true},
        {"other loopback address", Via::topLevel, "{loop2}/top", {}, {"/top", "{loop2}/top"}, true, {}, true},
        {"redirect out of the domain", Via::topLevel, "{app}/out", {"/out"}, {"http://foreign.test/out-target"}, true,
         "http://foreign.test/out-target", true},
        {"redirect into the domain", Via::topLevel, "{local}/in", {"/in", "/landed"}, {}, false},
        {"redirect to an embedded-only host", Via::topLevel, "{app}/to-embedded", {"/to-embedded"}, {"CONNECT embedded.test:443"},
         true, "https://embedded.test/to-embedded-target", true},
        {"embedded host in a frame", Via::frame, "https://embedded.test/frame", {"CONNECT embedded.test:443"}, {}, false},
        {"embedded suffix in a frame", Via::frame, "https://live.chat.test/frame", {"CONNECT live.chat.test:443"}, {}, false},
        {"foreign host in a frame", Via::frame, "http://foreign.test/frame", {}, {"http://foreign.test/frame"}, true},
        {"other loopback address in a frame", Via::frame, "{loop2}/frame", {}, {"/frame", "{loop2}/frame"}, true},
        {"redirect out of the domain in a frame", Via::frame, "{app}/frame-out", {"/frame-out"},
         {"http://foreign.test/frame-out-target"}, true, "http://foreign.test/frame-out-target"},
        {"blank frame", Via::frame, "about:blank", {}, {}, false},
        {"window on an allowed page", Via::window, "{local}/popup", {"/popup"}, {}, false, {}, false, 1},
        {"window on an embedded host", Via::window, "https://embedded.test/window", {"CONNECT embedded.test:443"}, {}, false, {}, false, 1},
        {"window on a foreign host", Via::window, "http://foreign.test/window", {}, {"http://foreign.test/window"}, true},
        {"window without an address", Via::window, "", {}, {}, false},
    };
    for (const NavigationCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = expand(c.target);
        QByteArray action;
        switch (c.via) {
        case Via::topLevel:
            // No sentinel for a top-level case: the document that would add it is being left.
            action = "location.href = '" + target.toUtf8() + "';";
            break;
        case Via::frame:
            action = "var f = document.createElement('iframe'); f.src = '" + target.toUtf8() + "'; document.body.appendChild(f);";
            break;
        case Via::window:
            action = "window.open(" + (target.isEmpty() ? QByteArray() : "'" + target.toUtf8() + "'") + ");";
            break;
        }
        // A frame on an allowed page after the action: the engine has dealt with the action's load by then.
        const QByteArray sentinel = "var s = document.createElement('iframe'); s.src = '/sentinel'; document.body.appendChild(s);";
        // A fresh page at "/" per case, whose load handler runs the action and, for frames and
        // windows, then adds the sentinel.
        server.setPage("/", "<!doctype html><html><body><script>window.addEventListener('load', function () {" + action
                                + (c.via == Via::topLevel ? QByteArray() : sentinel) + "});</script></body></html>");
        const Marks before = mark();
        EngineView page(EngineView::testPolicy());
        page.load(server.url());
        // Embedded-only and foreign redirects name their destination; otherwise the expanded
        // target itself is logged.
        const QString blockedUrl = c.blocked ? (c.blockedUrl.isEmpty() ? target : expand(c.blockedUrl)) : QString();
        // Settled once every expected target arrived, the sentinel too unless top-level, a refusal
        // line if one is expected, and the offline flag matches.
        const auto settled = [&] {
            const QStringList seen = targetsSince(before);
            for (const QString &expected : c.reached)
                if (!seen.contains(expand(expected)))
                    return false;
            if (c.via != Via::topLevel && !seen.contains("/sentinel"))
                return false;
            return (!c.blocked || !page.blockedLines().isEmpty()) && page.offline == c.offline;
        };
        ASSERT_TRUE(waitUntil(settled)) << targetsSince(before).join(' ').toStdString() << "\n" << page.events.join('\n').toStdString();
        // A script round trip, so anything the engine still had under way arrives before the
        // checks.
        ASSERT_TRUE(page.run("1"));
        const QStringList seen = targetsSince(before);
        // Absence can only be checked now, once the case has settled.
        for (const QString &refused : c.notReached)
            EXPECT_FALSE(seen.contains(expand(refused))) << refused.toStdString() << " in " << seen.join(' ').toStdString();
        EXPECT_EQ(page.blockedLines(), c.blocked ? QStringList{"Blocked navigation outside Zorvi domain: " + blockedUrl} : QStringList())
            << page.events.join('\n').toStdString();
        EXPECT_EQ(page.offline, c.offline);
        EXPECT_EQ(page.controller().newWindowCount(), c.windows);
        if (c.offline) {
            // The view still reports the application's page, so the refused page never became
            // current.
            EXPECT_EQ(page.controller().currentUrl(), server.url()) << "the refused page never showed";
        }
        // A refused load is never announced as a page of its own.
        if (c.blocked || c.via != Via::topLevel) {
            // Exactly one start report, the application's own, so a refused load or a frame's load
            // never counts as a page.
            EXPECT_EQ(page.events.filter("started "), QStringList{"started " + server.url()});
        }
    }
}

// The engine makes a blank page itself, without a response to check: at the top it is refused
// once it shows, its address is not claimed, and Retry brings back the page it replaced.
TEST_F(NavigationFixture, ABlankTopLevelPageIsRefusedAndRetryBringsBackTheApplication)
{
    server.setPage("/", "<!doctype html><p>POS");
    EngineView page(EngineView::testPolicy());
    page.load(server.url());
    ASSERT_TRUE(waitUntil([&] { return page.finishedLoading(server.url()); }));
    // The engine builds about:blank itself, with no response to check first.
    ASSERT_TRUE(page.run("location.href = 'about:blank'"));
    ASSERT_TRUE(waitUntil([&] { return page.offline; })) << page.events.join('\n').toStdString();
    EXPECT_EQ(page.blockedLines(), QStringList{"Blocked navigation outside Zorvi domain: about:blank"});
    // The refused blank page leaves the view reporting no address.
    EXPECT_EQ(page.controller().currentUrl(), "");
    EXPECT_EQ(page.events.filter("started "), QStringList{"started " + server.url()});

    page.events.clear();
    // Reload goes back to the application's address and clears offline.
    page.controller().reload();
    ASSERT_TRUE(waitUntil([&] { return page.finishedLoading(server.url()); })) << page.events.join('\n').toStdString();
    EXPECT_FALSE(page.offline);
    EXPECT_EQ(page.controller().currentUrl(), server.url());
}
