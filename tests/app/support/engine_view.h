#pragma once

#include "app/webview/webkit_web_view_controller.h"
#include "core/log/log_sink.h"
#include "core/shell/zorvi_domain_policy.h"

#include <QString>
#include <QStringList>

#include <memory>

typedef struct _GtkWidget GtkWidget;

namespace zorvi::testing {

// Runs `script` in the top-level document's own world of a web view (the controller's `view()`),
// waiting for it at most 10 s; its result as text, or "error: ..." when the page threw.
QString evaluateInPage(GtkWidget *view, const QString &script);

// Shows a widget in a window of its own for as long as it lives (pages in hidden views are throttled).
class TestWindow
{
public:
    explicit TestWindow(GtkWidget *child);
    ~TestWindow();
    TestWindow(const TestWindow &) = delete;
    TestWindow &operator=(const TestWindow &) = delete;

private:
    GtkWidget *m_window;
};

// The web view controller on the real engine, in a window, with a navigation handler that judges
// as the web view page does (the top-level rule for the top frame, the embedded rule in addition
// elsewhere; a refused top-level navigation takes the page offline) and records what it hears.
class EngineView
{
public:
    // Local hosts (127.0.0.1, localhost) are allowed by both rules; https on zorvi.test and its
    // subdomains at the top level; https on embedded.test and under .chat.test in frames and windows.
    static ZorviDomainPolicy testPolicy();

    explicit EngineView(const ZorviDomainPolicy &policy = testPolicy(), WebKitWebViewController::Limits limits = WebKitWebViewController::Limits());
    ~EngineView();

    WebKitWebViewController &controller() { return *m_controller; }
    void load(const QString &url);

    // Runs `script` in the top-level document's own world; its result as text, or "error: ...".
    QString evaluate(const QString &script);
    // Runs `script` through the controller; whether the controller reported it done.
    bool run(const QString &script);

    // What the handlers heard, in order: "started URL", "finished URL", "error KIND DESCRIPTION",
    // "Blocked navigation outside Zorvi domain: URL" (the page's log line).
    QStringList events;
    // Loading progress in percent, as reported; and the last value reported before each page finish.
    QList<int> progress;
    QList<int> progressAtFinish;
    // Texts posted on the PrintBridge channel.
    QStringList messages;
    // A refused top-level navigation took the page offline.
    bool offline = false;

    QStringList blockedLines() const { return events.filter(QStringLiteral("Blocked navigation")); }
    bool finishedLoading(const QString &url) const { return events.contains(QStringLiteral("finished ") + url); }
    // The lines the controller itself wrote (rules unusable, a page brought back).
    const QStringList &logLines() const { return m_log.lines(); }

private:
    MemoryLogSink m_log;
    ZorviDomainPolicy m_policy;
    std::unique_ptr<WebKitWebViewController> m_controller;
    std::unique_ptr<TestWindow> m_window;
};

} // namespace zorvi::testing
