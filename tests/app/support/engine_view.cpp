/*
 * Runs the web view controller on the real engine in a GTK window of its own, with navigation
 * handlers that record what they hear into EngineView's public lists and flags. Scripts run either
 * straight through WebKit (evaluateInPage) or through the controller's coroutine (run). Both start
 * an asynchronous call, then wait at most 10 s for a shared slot to fill. Teardown closes the
 * window, then the controller, then handles pending Qt events.
 */
#include "support/engine_view.h"

#include "support/wait_until.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <optional>

namespace zorvi::testing {

namespace {

// Gives the word used for KIND in "error KIND DESCRIPTION" events.
const char *kindName(WebResourceErrorKind kind)
{
    switch (kind) {
    case WebResourceErrorKind::connect:
        return "connect";
    case WebResourceErrorKind::hostLookup:
        return "hostLookup";
    case WebResourceErrorKind::timeout:
        return "timeout";
    case WebResourceErrorKind::other:
        return "other";
    }
    // Reached only for a value outside the four listed kinds.
    return "?";
}

} // namespace

ZorviDomainPolicy EngineView::testPolicy()
{
    return ZorviDomainPolicy(QStringLiteral("zorvi.test"), {QStringLiteral("embedded.test")}, {QStringLiteral(".chat.test")});
}

EngineView::EngineView(const ZorviDomainPolicy &policy, WebKitWebViewController::Limits limits)
    : m_policy(policy), m_controller(std::make_unique<WebKitWebViewController>(m_log, policy, limits))
{
    m_controller->enableJavaScript();
    m_controller->addJavaScriptChannel(QStringLiteral("PrintBridge"), [this](const QString &text) { messages << text; });
    NavigationDelegate delegate;
    delegate.onNavigationRequest = [this](const QString &url, bool isMainFrame) {
        // A URL that passes only the embedded rule is allowed in a frame but refused as the
        // top-level page.
        const bool allowed = m_policy.isAllowedUrl(url) || (!isMainFrame && m_policy.isAllowedEmbeddedUrl(url));
        if (!allowed) {
            events << QStringLiteral("Blocked navigation outside Zorvi domain: ") + url;
            // Only a refused main-frame navigation takes the page offline; a refused frame leaves
            // the flag as it was.
            offline = offline || isMainFrame;
        }
        return allowed;
    };
    delegate.onTopLevelNavigationRefused = [this](const QString &) { offline = true; };
    delegate.onPageStarted = [this](const QString &url) {
        events << QStringLiteral("started ") + url;
        // A page that starts loading counts as back online.
        offline = false;
    };
    delegate.onProgress = [this](int percent) { progress << percent; };
    delegate.onPageFinished = [this](const QString &url) {
        events << QStringLiteral("finished ") + url;
        // The last percent reported so far, or -1 if no progress has been reported yet.
        progressAtFinish << progress.value(progress.size() - 1, -1);
    };
    delegate.onWebResourceError = [this](const WebResourceError &error) {
        events << QStringLiteral("error %1 %2").arg(QString::fromLatin1(kindName(error.kind)), error.description);
    };
    m_controller->setNavigationDelegate(std::move(delegate));
    // The window is made after the delegate is set and shows the view, so the page is not
    // throttled as hidden.
    m_window = std::make_unique<TestWindow>(m_controller->view());
}

EngineView::~EngineView()
{
    // The window, which holds the controller's view as its child, goes first, while the controller
    // still exists.
    m_window.reset();
    m_controller.reset();
    QCoreApplication::processEvents();
}

TestWindow::TestWindow(GtkWidget *child) : m_window(gtk_window_new())
{
    gtk_window_set_default_size(GTK_WINDOW(m_window), 1024, 700);
    gtk_window_set_child(GTK_WINDOW(m_window), child);
    gtk_window_present(GTK_WINDOW(m_window));
}

TestWindow::~TestWindow()
{
    gtk_window_destroy(GTK_WINDOW(m_window));
}

void EngineView::load(const QString &url)
{
    m_controller->loadRequest(QUrl(url));
}

QString EngineView::evaluate(const QString &script)
{
    return evaluateInPage(m_controller->view(), script);
}

QString evaluateInPage(GtkWidget *view, const QString &script)
{
    using Result = std::shared_ptr<std::optional<QString>>;
    // Shared so the callback's copy keeps the slot alive even if the wait below times out and this
    // function returns first.
    auto result = std::make_shared<std::optional<QString>>();
    const QByteArray source = script.toUtf8();
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(view), source.constData(), source.size(), nullptr, nullptr, nullptr,
        [](GObject *object, GAsyncResult *outcome, gpointer data) {
            // Takes over the heap copy passed as user data and frees it when the callback ends.
            std::unique_ptr<Result> result(static_cast<Result *>(data));
            GError *error = nullptr;
            JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), outcome, &error);
            if (!value) {
                **result = QStringLiteral("error: ") + QString::fromUtf8(error->message);
                g_error_free(error);
                return;
            }
            char *text = jsc_value_to_string(value);
            **result = QString::fromUtf8(text);
            g_free(text);
            g_object_unref(value);
        },
        new Result(result));
    waitUntil([&] { return result->has_value(); }, 10000);
    // With nothing stored within 10 s, the text is "error: no answer".
    return result->value_or(QStringLiteral("error: no answer"));
}

bool EngineView::run(const QString &script)
{
    // Empty until the coroutine ends: true when runJavaScript completed, false when it threw; an
    // empty slot after the wait reads as false.
    auto outcome = std::make_shared<std::optional<bool>>();
    // The script and the outcome are taken by value so they outlive this call's frame; the
    // controller is taken by reference.
    [](WebKitWebViewController &controller, QString script, std::shared_ptr<std::optional<bool>> outcome) -> Task<> {
        try {
            co_await controller.runJavaScript(script);
            *outcome = true;
        } catch (...) {
            *outcome = false;
        }
    }(*m_controller, script, outcome);
    waitUntil([&] { return outcome->has_value(); }, 10000);
    return outcome->value_or(false);
}

} // namespace zorvi::testing
