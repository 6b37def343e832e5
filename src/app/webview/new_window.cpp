/*
 * Runs a separate top-level GTK window with its own WebKit view for pages the web application
 * opens. Every navigation goes through the judge. Nested windows, responses of types the engine
 * cannot show, and the engine's error pages are refused. A single-shot timer started in the
 * constructor closes the window unless a load commits an http or https address first. close() is
 * the one teardown path, reached from the view's close signal, the window's close request, the
 * timer and the destructor; clearing m_window makes it run only once.
 */
#include "app/webview/new_window.h"

#include "app/webview/glib_signal.h"
#include "app/webview/view_lockdown.h"
#include "app/webview/web_profile.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace zorvi {

NewWindow::NewWindow(WebKitUserContentManager *contentManager, WebKitSettings *settings, Judge judge,
                     std::chrono::milliseconds settleLimit)
    : m_judge(std::move(judge))
{
    // A fresh view on the shared network session, not one related to the application's view, so it
    // gets only the content manager and settings passed in.
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", WebProfile::networkSession(), "user-content-manager",
                                          contentManager, "settings", settings, nullptr));
    lockDownWebView(m_view);
    connectSignal(m_view, "decide-policy", &NewWindow::onDecidePolicy, this);
    connectSignal(m_view, "load-changed", &NewWindow::onLoadChanged, this);
    // Its own error page is no use to anyone: the window closes unless an allowed page shows.
    connectSignal(
        m_view, "load-failed",
        [](WebKitWebView *, WebKitLoadEvent, const char *, GError *, gpointer) -> gboolean { return TRUE; }, nullptr);
    // Windows opened from here would escape the limit on windows.
    connectSignal(
        m_view, "create", [](WebKitWebView *, WebKitNavigationAction *, gpointer) -> GtkWidget * { return nullptr; }, nullptr);
    connectSignal(m_view, "close", [](WebKitWebView *, gpointer self) { static_cast<NewWindow *>(self)->close(); }, this);

    m_window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(m_window), 900, 700);
    gtk_window_set_child(GTK_WINDOW(m_window), GTK_WIDGET(m_view));
    connectSignal(
        m_window, "close-request",
        [](GtkWindow *, gpointer self) -> gboolean {
            // close() destroys the window itself after disconnecting; returning TRUE stops GTK's
            // default handling of the request.
            static_cast<NewWindow *>(self)->close();
            return TRUE;
        },
        this);
    gtk_window_present(GTK_WINDOW(m_window));

    // settleLimit counts from construction, so it includes any time before load() is called.
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(settleLimit);
    connect(&m_settleTimer, &QTimer::timeout, this, [this] {
        if (!m_settled)
            close();
    });
    m_settleTimer.start();
}

NewWindow::~NewWindow()
{
    close();
}

void NewWindow::load(const QString &url)
{
    if (m_view)
        webkit_web_view_load_uri(m_view, url.toUtf8().constData());
}

void NewWindow::close()
{
    if (!m_window)
        return;
    m_settleTimer.stop();
    // Handlers connected with this as their data are cut before destruction, so none of them
    // reaches the object during or after teardown; the lambdas connected with null data stay
    // connected.
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_signal_handlers_disconnect_by_data(m_window, this);
    // The members are cleared before the window is destroyed, so a close() re-entered from a
    // signal raised during destruction returns at once.
    GtkWidget *window = m_window;
    m_window = nullptr;
    m_view = nullptr;
    gtk_window_destroy(GTK_WINDOW(window));
}

gboolean NewWindow::onDecidePolicy(WebKitWebView *, GObject *decision, int type, gpointer data)
{
    auto *self = static_cast<NewWindow *>(data);
    auto *policyDecision = WEBKIT_POLICY_DECISION(decision);
    switch (static_cast<WebKitPolicyDecisionType>(type)) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction *action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const QString url = QString::fromUtf8(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        // A refused address is ignored rather than shown, and the window stays unsettled unless
        // another load commits.
        if (self->m_judge(url))
            webkit_policy_decision_use(policyDecision);
        else
            webkit_policy_decision_ignore(policyDecision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(policyDecision);
        return TRUE;
    // Only responses the engine cannot display are refused; returning FALSE leaves the rest to the
    // engine's default handling.
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        // Nothing is saved to disk from here.
        if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
            webkit_policy_decision_ignore(policyDecision);
            return TRUE;
        }
        return FALSE;
    }
    // Any other decision type gets the engine's default handling.
    return FALSE;
}

void NewWindow::onLoadChanged(WebKitWebView *view, int event, gpointer data)
{
    auto *self = static_cast<NewWindow *>(data);
    // Only a commit counts; a committed address other than http or https, such as about:blank,
    // does not settle the window.
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    const QString url = QString::fromUtf8(webkit_web_view_get_uri(view));
    if (url.startsWith(QStringLiteral("http://")) || url.startsWith(QStringLiteral("https://"))) {
        self->m_settled = true;
        self->m_settleTimer.stop();
    }
}

} // namespace zorvi
