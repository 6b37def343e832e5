// The PrintBridge channel on the real engine: only the top-level document of the application's
// window reaches it. Pages are served from loopback addresses.
#include "core/shell/bridge_shim.h"
#include "support/engine_view.h"
#include "support/loopback_http_server.h"
#include "support/wait_until.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;

namespace {

// Every way a document could try to reach the channel; each text it manages to post names the
// document and the way. The findings go to the parent (frames) and to the document's own server
// (windows, which have no opener to tell).
const char kProbe[] = R"JS(function probe(kind) {
  var r = { kind: kind };
  function attempt(name, f) { try { f(); r[name] = 'posted'; } catch (e) { r[name] = e.name; } }
  r.PrintBridge = typeof window.PrintBridge;
  r.webkit = typeof window.webkit;
  attempt('own', function () { window.PrintBridge.postMessage(kind + ' via own'); });
  attempt('ownHandler', function () { window.webkit.messageHandlers.PrintBridge.postMessage(kind + ' via own handler'); });
  attempt('top', function () { window.top.PrintBridge.postMessage(kind + ' via top'); });
  attempt('parent', function () { window.parent.PrintBridge.postMessage(kind + ' via parent'); });
  attempt('topHandler', function () { window.top.webkit.messageHandlers.PrintBridge.postMessage(kind + ' via top handler'); });
  attempt('topEvent', function () {
    window.top.document.dispatchEvent(new CustomEvent('zorvi-channel:PrintBridge', { detail: kind + ' via top event' }));
  });
  attempt('ownEvent', function () {
    document.dispatchEvent(new CustomEvent('zorvi-channel:PrintBridge', { detail: kind + ' via own event' }));
  });
  attempt('opener', function () { window.opener.PrintBridge.postMessage(kind + ' via opener'); });
  var report = JSON.stringify(r);
  if (window.parent !== window) window.parent.postMessage(report, '*');
  else fetch('/report?' + encodeURIComponent(report));
})JS";

QByteArray probePage(const char *kind)
{
    return QByteArray("<!doctype html><meta charset=utf-8><script>") + kProbe + "\nprobe('" + kind + "');</script>";
}

QByteArray htmlAttribute(QByteArray text)
{
    return text.replace('&', "&amp;").replace('"', "&quot;").replace('<', "&lt;");
}

} // namespace

TEST(WebKitBridge, TopPageTextsArriveIntactInOrderFromTheFirstScriptOn)
{
    LoopbackHttpServer server;
    server.setPage("/", R"(<!doctype html><html><head><meta charset="utf-8"><script>
      window.PrintBridge.postMessage('early \u00d7 \u2014 \ud83d\ude00');
      var big = '';
      while (big.length < 65536) big += 'ABCDEFGHIJKLMNOPQRSTUVWXYZ\u00f1\u20ac';
      window.PrintBridge.postMessage(big.slice(0, 65533) + '\ud83d\ude00');
      for (var i = 0; i < 5; ++i) window.PrintBridge.postMessage('seq ' + i);
    </script></head><body>POS</body></html>)");
    EngineView page;
    page.load(server.url());
    ASSERT_TRUE(waitUntil([&] { return page.messages.size() >= 7; })) << page.messages.join('\n').toStdString();

    QString big;
    while (big.size() < 65536)
        big += QString::fromUtf8("ABCDEFGHIJKLMNOPQRSTUVWXYZñ€");
    EXPECT_EQ(page.messages.value(0), QString::fromUtf8("early × — 😀")) << "posted before the page's first line ran to its end";
    EXPECT_EQ(page.messages.value(1), big.left(65533) + QString::fromUtf8("😀"));
    EXPECT_EQ(page.messages.mid(2), (QStringList{"seq 0", "seq 1", "seq 2", "seq 3", "seq 4"}));
    EXPECT_EQ(page.controller().currentUrl(), server.url());

    // A script run through the controller is done once the page has run it, and fails when the page throws.
    EXPECT_TRUE(page.run(QStringLiteral("window.PrintBridge.postMessage('from a script')")));
    EXPECT_EQ(page.messages.last(), "from a script");
    EXPECT_TRUE(page.run(QStringLiteral("(function () { return function () {}; })()"))) << "a result that cannot be carried back is no failure";
    EXPECT_FALSE(page.run(QStringLiteral("throw new Error('boom')")));
}

// The engine's own window.webkit exists only in the channel's world: the page's world has none,
// and the shim's window.webkit.messageHandlers shape works and keeps the page's own entries.
TEST(WebKitBridge, ShimsMessageHandlersShapeWorksInThePagesWorld)
{
    LoopbackHttpServer server;
    server.setPage("/", "<!doctype html><title>POS</title>");
    server.setPage("/own", "<!doctype html><script>window.webkit = { messageHandlers: { other: 1 } };</script>");
    EngineView page;
    page.load(server.url());
    ASSERT_TRUE(waitUntil([&] { return page.finishedLoading(server.url()); }));
    EXPECT_EQ(page.evaluate("typeof window.webkit"), "undefined");

    for (const QString &url : {server.url(), server.url("/own")}) {
        SCOPED_TRACE(url.toStdString());
        if (url != server.url()) {
            page.load(url);
            ASSERT_TRUE(waitUntil([&] { return page.finishedLoading(url); }));
        }
        page.messages.clear();
        ASSERT_TRUE(page.run(bridgeShimScript()));
        EXPECT_EQ(page.evaluate(R"(
          webkit.messageHandlers.PrintBridge.postMessage({ action: 'getPrinters' });
          webkit.messageHandlers.nativeBridge.printTicket({ id: 1 });
          String(webkit.messageHandlers.other))"),
                  url == server.url() ? "undefined" : "1");
        EXPECT_TRUE(waitUntil([&] { return page.messages.size() >= 2; }));
        EXPECT_EQ(page.messages, (QStringList{R"({"action":"getPrinters"})", R"({"action":"printTicket","order":{"id":1}})"}));
    }
}

TEST(WebKitBridge, FramesAndWindowsGetNothingWhileTheTopPageIsHeard)
{
    LoopbackHttpServer server;  // 127.0.0.1: the application
    LoopbackHttpServer other(0, QHostAddress::LocalHost); // a second origin the embedded rule admits
    const QString otherOrigin = QStringLiteral("http://localhost:%1").arg(other.port());
    other.setPage("/frame", probePage("cross-origin"));
    other.setPage("/window", probePage("window"));
    server.setPage("/sandboxed", probePage("sandboxed"));
    server.setPage("/window", probePage("same-origin window"));
    const QByteArray dataUrl = "data:text/html," + QUrl::toPercentEncoding(QString::fromUtf8(probePage("data")));
    server.setPage("/", R"(<!doctype html><html><head><meta charset="utf-8"><script>
      window.__reports = [];
      window.addEventListener('message', function (event) { window.__reports.push(JSON.parse(event.data)); });
      window.PrintBridge.postMessage('top');
    </script></head><body>
      <iframe src=")" + otherOrigin.toUtf8() + R"(/frame"></iframe>
      <iframe sandbox="allow-scripts" src="/sandboxed"></iframe>
      <iframe src=")" + htmlAttribute(dataUrl) + R"("></iframe>
      <iframe srcdoc=")" + htmlAttribute(probePage("srcdoc")) + R"("></iframe>
      <script>
        window.open(')" + otherOrigin.toUtf8() + R"(/window');
        window.open('/window');
      </script>
    </body></html>)");
    EngineView page;
    page.load(server.url());

    const auto reports = [&] { return QJsonDocument::fromJson(page.evaluate("JSON.stringify(window.__reports || [])").toUtf8()).array(); };
    ASSERT_TRUE(waitUntil([&] { return reports().size() >= 3; })) << page.evaluate("JSON.stringify(window.__reports)").toStdString();
    const auto windowReport = [](const LoopbackHttpServer &origin) {
        for (const QByteArray &target : origin.targets())
            if (target.startsWith("/report?"))
                return QJsonDocument::fromJson(QByteArray::fromPercentEncoding(target.mid(8))).object();
        return QJsonObject();
    };
    ASSERT_TRUE(waitUntil([&] { return !windowReport(other).isEmpty() && !windowReport(server).isEmpty(); }))
        << other.targets().join(' ').toStdString() << "\n" << server.targets().join(' ').toStdString();
    // Anything still under way on the engine's side arrives before this.
    ASSERT_TRUE(page.run(QStringLiteral("window.PrintBridge.postMessage('end')")));

    QJsonArray all = reports();
    all.append(windowReport(other));
    all.append(windowReport(server));
    for (const QJsonValue &value : all) {
        const QJsonObject report = value.toObject();
        const QString kind = report.value("kind").toString();
        SCOPED_TRACE(QJsonDocument(report).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(report.value("PrintBridge").toString(), "undefined");
        EXPECT_EQ(report.value("webkit").toString(), "undefined");
        if (kind == "cross-origin" || kind == "sandboxed") {
            for (const char *way : {"top", "parent", "topEvent"})
                EXPECT_EQ(report.value(way).toString(), "SecurityError") << way;
        }
        // A window is its own top and parent, and has no opener to reach through.
        EXPECT_EQ(report.value("opener").toString(), "TypeError");
    }
    // Only the top page and the inline frame, which is the top page's own document speaking through
    // the top page's channel, were heard.
    EXPECT_EQ(page.messages, (QStringList{"top", "srcdoc via top", "srcdoc via parent", "srcdoc via top event", "end"}))
        << page.messages.join('\n').toStdString();
    EXPECT_EQ(page.controller().newWindowCount(), 2);
    // The data: frame never got a document to try from: the policy refuses data: addresses.
    EXPECT_EQ(page.blockedLines(), QStringList{"Blocked navigation outside Zorvi domain: " + QString::fromUtf8(dataUrl)});
    EXPECT_EQ(all.size(), 5) << "no report from the data: frame";
    EXPECT_FALSE(page.offline);
}

// A failed load leaves no document of the web application: the view reports no address (which
// closes the bridge's gate), and the empty document has no channel.
TEST(WebKitBridge, AFailedFirstLoadLeavesNoAddressAndNoChannel)
{
    EngineView page;
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(LoopbackHttpServer::closedPort());
    page.load(url);
    ASSERT_TRUE(waitUntil([&] { return page.finishedLoading(url); })) << page.events.join('\n').toStdString();
    EXPECT_EQ(page.controller().currentUrl(), "");
    EXPECT_EQ(page.evaluate(QStringLiteral("(%1)('failed page'); typeof window.PrintBridge + ' ' + typeof window.webkit")
                                .arg(QString::fromLatin1(kProbe))),
              "undefined undefined");
    ASSERT_TRUE(page.run(QStringLiteral("1")));
    EXPECT_TRUE(page.messages.isEmpty()) << page.messages.join('\n').toStdString();
}
