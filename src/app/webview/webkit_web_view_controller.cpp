#include "app/webview/webkit_web_view_controller.h"

#include "app/webview/channel_scripts.h"
#include "app/webview/content_filter_compiler.h"
#include "app/webview/glib_signal.h"
#include "app/webview/load_error.h"
#include "app/webview/new_window.h"
#include "app/webview/view_lockdown.h"
#include "app/webview/web_profile.h"
#include "core/async/future.h"
#include "core/async/time_limit.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <stdexcept>

namespace zorvi {

namespace {

// WebKit's code for a load that a content rule stopped; WebKitPolicyError has no name for it.
constexpr int kBlockedByContentRules = 104;
// Refused addresses kept to recognise a top-level load that the rules stopped. Frames' refusals
// are never claimed; a handful is plenty for the one top-level load in flight.
constexpr qsizetype kRefusedAddressesKept = 32;

QString utf8(const char *text)
{
    return QString::fromUtf8(text ? text : "");
}

QString requestUri(WebKitURIRequest *request)
{
    return utf8(webkit_uri_request_get_uri(request));
}

bool isNetworkAddress(const QString &url)
{
    return url.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
           || url.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

} // namespace

struct WebKitWebViewController::Channel {
    std::function<void(const QString &)> onMessage;
};

WebKitWebViewController::WebKitWebViewController(LogSink &log, const ZorviDomainPolicy &policy)
    : WebKitWebViewController(log, policy, Limits{})
{
}

WebKitWebViewController::WebKitWebViewController(LogSink &log, const ZorviDomainPolicy &policy, Limits limits)
    : m_limits(limits),
      m_windowRules(ContentRules::forApplicationWindow(policy)),
      m_log(log),
      m_contentManager(ObjectRef<WebKitUserContentManager>::take(webkit_user_content_manager_new())),
      m_newWindowContentManager(ObjectRef<WebKitUserContentManager>::take(webkit_user_content_manager_new())),
      m_settings(ObjectRef<WebKitSettings>::take(newLockedDownSettings())),
      m_recovery(limits.recoveryReloads)
{
    m_view = ObjectRef<WebKitWebView>::sink(WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "network-session", WebProfile::networkSession(), "user-content-manager",
        m_contentManager.get(), "settings", m_settings.get(), nullptr)));
    lockDownWebView(m_view);
    connectSignal(m_view, "decide-policy", &WebKitWebViewController::onDecidePolicy, this);
    connectSignal(m_view, "load-changed", &WebKitWebViewController::onLoadChanged, this);
    connectSignal(m_view, "load-failed", &WebKitWebViewController::onLoadFailed, this);
    connectSignal(m_view, "notify::estimated-load-progress", &WebKitWebViewController::onProgress, this);
    connectSignal(m_view, "notify::uri", &WebKitWebViewController::onUriChanged, this);
    connectSignal(m_view, "create", &WebKitWebViewController::onCreate, this);
    connectSignal(m_view, "web-process-terminated", &WebKitWebViewController::onWebProcessTerminated, this);

    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(m_limits.stallLimit);
    connect(&m_stallTimer, &QTimer::timeout, this, &WebKitWebViewController::stopStalledLoad);
    m_recoveryTimer.setSingleShot(true);
    m_recoveryTimer.setInterval(m_limits.recoveryPause);
    connect(&m_recoveryTimer, &QTimer::timeout, this, [this] {
        webkit_web_view_load_uri(m_view, m_retryUrl.toUtf8().constData());
    });
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(m_limits.recoverySettleTime);
    connect(&m_settleTimer, &QTimer::timeout, this, [this] { m_recovery.settled(); });
    m_responsivenessTimer.setInterval(m_limits.responsivenessInterval);
    connect(&m_responsivenessTimer, &QTimer::timeout, this, [this] { checkResponsive(); });

    // Nothing may load before the rules are in place: loads wait for both lists.
    const struct {
        const char *identifier;
        QByteArray rules;
        WebKitUserContentManager *manager;
    } lists[] = {{"application-window", m_windowRules.toJson(), m_contentManager},
                 {"new-window", ContentRules::forNewWindow(policy).toJson(), m_newWindowContentManager}};
    m_rulesPending = 2;
    for (const auto &list : lists) {
        compileContentFilter(QString::fromLatin1(list.identifier), list.rules,
                             [this, alive = std::weak_ptr<bool>(m_alive), manager = list.manager](
                                 WebKitUserContentFilter *filter, const QString &error) {
                                 if (alive.expired())
                                     return;
                                 if (filter)
                                     webkit_user_content_manager_add_filter(manager, filter);
                                 else
                                     m_rulesError = error;
                                 if (--m_rulesPending > 0)
                                     return;
                                 if (!m_rulesError.isEmpty())
                                     m_log.write(QStringLiteral("WebView Error: navigation rules unusable, nothing will load: ") + m_rulesError);
                                 onRulesCompiled();
                             });
    }
}

WebKitWebViewController::~WebKitWebViewController()
{
    *m_alive = false;
    m_stallTimer.stop();
    m_recoveryTimer.stop();
    m_settleTimer.stop();
    m_responsivenessTimer.stop();
    m_newWindows.clear();
    g_signal_handlers_disconnect_by_data(m_view, this);
    for (const auto &channel : m_channels)
        g_signal_handlers_disconnect_by_data(m_contentManager, channel.get());
}

void WebKitWebViewController::whenReady(std::function<void()> work)
{
    if (m_rulesPending == 0 && m_queue.empty()) {
        work();
        return;
    }
    m_queue.push_back(std::move(work));
}

void WebKitWebViewController::onRulesCompiled()
{
    while (!m_queue.empty()) {
        auto work = std::move(m_queue.front());
        m_queue.pop_front();
        work();
    }
}

bool WebKitWebViewController::ask(const QString &url, bool isMainFrame)
{
    return m_delegate.onNavigationRequest ? m_delegate.onNavigationRequest(url, isMainFrame) : true;
}

void WebKitWebViewController::enableJavaScript()
{
    webkit_settings_set_enable_javascript(m_settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(m_settings, TRUE);
    webkit_settings_set_javascript_can_access_clipboard(m_settings, TRUE);
}

void WebKitWebViewController::addJavaScriptChannel(const QString &name, std::function<void(const QString &)> onMessage)
{
    auto channel = std::make_unique<Channel>(Channel{std::move(onMessage)});
    const QByteArray signal = "script-message-received::" + name.toUtf8();
    connectSignal(
        m_contentManager, signal.constData(),
        [](WebKitUserContentManager *, JSCValue *value, gpointer data) {
            char *text = jsc_value_to_string(value);
            const QString message = QString::fromUtf8(text);
            g_free(text);
            static_cast<Channel *>(data)->onMessage(message);
        },
        channel.get());
    webkit_user_content_manager_register_script_message_handler(m_contentManager, name.toUtf8().constData(),
                                                                ChannelScripts::worldName());
    const auto addScript = [this](const QString &source, const char *world) {
        const QByteArray text = source.toUtf8();
        WebKitUserScript *script =
            world ? webkit_user_script_new_for_world(text.constData(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
                  : webkit_user_script_new(text.constData(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(m_contentManager, script);
        webkit_user_script_unref(script);
    };
    addScript(ChannelScripts::pageScript(name), nullptr);
    addScript(ChannelScripts::relayScript(name, m_limits.maxChannelMessageLength), ChannelScripts::worldName());
    m_channels.push_back(std::move(channel));
}

void WebKitWebViewController::setNavigationDelegate(NavigationDelegate delegate)
{
    m_delegate = std::move(delegate);
}

void WebKitWebViewController::loadRequest(const QUrl &url)
{
    const QByteArray address = url.toString(QUrl::FullyEncoded).toUtf8();
    whenReady([this, address] {
        // Without its rules the view shows nothing at all.
        if (!m_rulesError.isEmpty())
            return;
        webkit_web_view_load_uri(m_view, address.constData());
    });
}

void WebKitWebViewController::setBackgroundColor(const Color &color)
{
    whenReady([this, color] {
        const GdkRGBA rgba{color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f, color.alpha / 255.0f};
        webkit_web_view_set_background_color(m_view, &rgba);
    });
}

Task<> WebKitWebViewController::runJavaScript(const QString &script)
{
    Future<> done;
    whenReady([this, source = script.toUtf8(), done] {
        webkit_web_view_evaluate_javascript(
            m_view, source.constData(), source.size(), nullptr, nullptr, nullptr,
            [](GObject *view, GAsyncResult *result, gpointer data) {
                std::unique_ptr<Future<>> done(static_cast<Future<> *>(data));
                GError *error = nullptr;
                JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
                if (value) {
                    g_object_unref(value);
                    done->setDone();
                    return;
                }
                // The page ran the script; only its result (a function, a promise...) cannot be carried back.
                const bool ranWithUnreadableResult =
                    error->domain == WEBKIT_JAVASCRIPT_ERROR && error->code == WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT;
                const std::string message = error->message;
                g_error_free(error);
                if (ranWithUnreadableResult)
                    done->setDone();
                else
                    done->setError(std::make_exception_ptr(std::runtime_error(message)));
            },
            new Future<>(done));
    });
    co_await done;
}

void WebKitWebViewController::reload()
{
    // Staff asked for it: the page gets its full number of reloads again.
    m_recovery.settled();
    m_recoveryTimer.stop();
    whenReady([this] {
        // After a failed load the view still shows what it showed before (or nothing): retrying
        // means the address that failed. After a refused blank page, the page it replaced.
        if (!m_retryUrl.isEmpty())
            webkit_web_view_load_uri(m_view, m_retryUrl.toUtf8().constData());
        else
            webkit_web_view_reload(m_view);
    });
}

QString WebKitWebViewController::currentUrl() const
{
    return m_documentUrl;
}

GtkWidget *WebKitWebViewController::view()
{
    return GTK_WIDGET(m_view.get());
}

int WebKitWebViewController::newWindowCount() const
{
    int open = 0;
    for (const auto &window : m_newWindows)
        open += window->isOpen() ? 1 : 0;
    return open;
}

gboolean WebKitWebViewController::onDecidePolicy(WebKitWebView *, GObject *decision, int type, gpointer data)
{
    auto *self = static_cast<WebKitWebViewController *>(data);
    switch (static_cast<WebKitPolicyDecisionType>(type)) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        return self->decideNavigation(decision);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
        WebKitNavigationAction *action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const QString url = requestUri(webkit_navigation_action_get_request(action));
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
        self->openNewWindow(url);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        return self->decideResponse(decision);
    }
    return FALSE;
}

bool WebKitWebViewController::decideNavigation(GObject *decision)
{
    WebKitNavigationAction *action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const QString url = requestUri(webkit_navigation_action_get_request(action));
    // The engine does not say here which frame the load is for: asked as for a frame, the handler
    // answers for the wider of the two rules and logs a refusal once.
    if (ask(url, false)) {
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
        return TRUE;
    }
    using Context = ContentRules::LoadContext;
    if (m_windowRules.blocksDocument(url, Context::topFrame) && m_windowRules.blocksDocument(url, Context::childFrame)) {
        // The rules stop it in any frame before a request leaves, and a top-level load they stop
        // comes back as a failed load: that is how a refused top-level navigation is told apart.
        m_refusedUnknownFrame.append(url);
        if (m_refusedUnknownFrame.size() > kRefusedAddressesKept)
            m_refusedUnknownFrame.removeFirst();
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    } else {
        // Not an address the rules stop (not http or https): the engine is told not to make it,
        // and cannot say whether it was for the top-level frame.
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    }
    return TRUE;
}

bool WebKitWebViewController::decideResponse(GObject *decision)
{
    auto *response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // Nothing is saved to disk from here.
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
        return TRUE;
    }
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response))
        return FALSE;
    // The top-level document, after any redirect, must pass the top-level rule.
    const QString url = requestUri(webkit_response_policy_decision_get_request(response));
    if (ask(url, true))
        return FALSE;
    m_load.refused = true;
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
}

void WebKitWebViewController::onLoadChanged(WebKitWebView *view, int event, gpointer data)
{
    auto *self = static_cast<WebKitWebViewController *>(data);
    switch (static_cast<WebKitLoadEvent>(event)) {
    case WEBKIT_LOAD_STARTED:
        self->m_load = PageLoad{};
        self->m_load.active = true;
        self->m_stallTimer.start();
        break;
    case WEBKIT_LOAD_REDIRECTED:
        self->m_stallTimer.start();
        break;
    case WEBKIT_LOAD_COMMITTED: {
        self->m_stallTimer.stop();
        self->m_load.committed = true;
        const QString url = utf8(webkit_web_view_get_uri(view));
        // The engine has no response to check for a document it makes itself (about:blank), and
        // the handler was asked about it as for a frame: a top-level one is refused once it shows.
        if (!isNetworkAddress(url) && !self->ask(url, true)) {
            self->m_load.refused = true;
            self->m_load.finished = true;
            self->m_retryUrl = self->m_documentUrl;
            self->m_documentUrl.clear();
            break;
        }
        self->m_retryUrl.clear();
        self->m_documentUrl = url;
        self->reportStart(url);
        self->reportProgress();
        break;
    }
    case WEBKIT_LOAD_FINISHED:
        self->m_stallTimer.stop();
        if (self->m_load.active && !self->m_load.finished)
            self->reportFinished(utf8(webkit_web_view_get_uri(view)));
        break;
    }
}

gboolean WebKitWebViewController::onLoadFailed(WebKitWebView *view, int, const char *uri, GError *error, gpointer data)
{
    auto *self = static_cast<WebKitWebViewController *>(data);
    self->m_stallTimer.stop();
    const QString url = utf8(uri);
    PageLoad &load = self->m_load;
    const bool failedBefore = load.finished;
    load.finished = true;
    load.active = false;
    if (!load.committed)
        self->m_documentUrl = utf8(webkit_web_view_get_uri(view));
    if (failedBefore)
        return TRUE;

    if (error->domain == WEBKIT_POLICY_ERROR && error->code == kBlockedByContentRules) {
        // A top-level load the rules stopped; the page never left, so no start or stop is reported.
        const qsizetype refused = self->m_refusedUnknownFrame.lastIndexOf(url);
        if (refused >= 0) {
            self->m_refusedUnknownFrame.removeAt(refused);
            if (self->m_delegate.onTopLevelNavigationRefused)
                self->m_delegate.onTopLevelNavigationRefused(url);
            else
                self->ask(url, true);
        } else {
            // Allowed in a frame, but not at the top level.
            self->ask(url, true);
        }
        return TRUE;
    }
    // Stopped by the response check (already reported) or a download that was refused.
    if (load.refused || (error->domain == WEBKIT_POLICY_ERROR && error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return TRUE;
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) {
        if (load.stalled) {
            const QString text = QStringLiteral("No answer from the server within %1 s")
                                     .arg(double(self->m_limits.stallLimit.count()) / 1000.0);
            self->failLoad(url, webResourceError(u"g-io-error-quark", G_IO_ERROR_TIMED_OUT, text));
        } else if (load.startReported) {
            // Replaced by another load, or stopped.
            self->reportFinished(url);
        }
        return TRUE;
    }
    self->failLoad(url, webResourceError(utf8(g_quark_to_string(error->domain)), error->code, utf8(error->message)));
    // The engine's own error page would stand in for the web application: the page shows its offline screen instead.
    return TRUE;
}

void WebKitWebViewController::onProgress(WebKitWebView *, GParamSpec *, gpointer data)
{
    auto *self = static_cast<WebKitWebViewController *>(data);
    if (self->m_load.active && !self->m_load.committed)
        self->m_stallTimer.start();
    self->reportProgress();
}

void WebKitWebViewController::onUriChanged(WebKitWebView *view, GParamSpec *, gpointer data)
{
    auto *self = static_cast<WebKitWebViewController *>(data);
    // While a load waits for its document the old one is still shown; afterwards a new address
    // is a move within the document (history API, fragment).
    if (!self->m_load.active || self->m_load.committed)
        self->m_documentUrl = utf8(webkit_web_view_get_uri(view));
}

GtkWidget *WebKitWebViewController::onCreate(WebKitWebView *, GObject *action, gpointer data)
{
    auto *self = static_cast<WebKitWebViewController *>(data);
    self->openNewWindow(requestUri(webkit_navigation_action_get_request(reinterpret_cast<WebKitNavigationAction *>(action))));
    return nullptr;
}

void WebKitWebViewController::onWebProcessTerminated(WebKitWebView *view, int reason, gpointer data)
{
    auto *self = static_cast<WebKitWebViewController *>(data);
    // The page is blank now: what comes back is the document it showed, or the one it was loading.
    const QString url = self->m_documentUrl.isEmpty() ? utf8(webkit_web_view_get_uri(view)) : self->m_documentUrl;
    self->m_retryUrl = url;
    self->m_documentUrl.clear();
    self->m_stallTimer.stop();
    self->m_load = PageLoad{};
    PageFailure failure = PageFailure::ended;
    if (std::exchange(self->m_endingUnresponsive, false))
        failure = PageFailure::stoppedResponding;
    else if (reason == WEBKIT_WEB_PROCESS_CRASHED)
        failure = PageFailure::crashed;
    else if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT)
        failure = PageFailure::outOfMemory;
    self->recover(failure, url);
}

void WebKitWebViewController::recover(PageFailure failure, const QString &url)
{
    m_settleTimer.stop();
    m_responsivenessTimer.stop();
    if (!url.isEmpty() && m_recovery.shouldReload()) {
        m_log.write(m_recovery.reloadLine(failure, url, int(m_limits.recoveryPause.count())));
        m_recoveryTimer.start();
        return;
    }
    // Given up, or nothing to reload: the offline screen, whose Retry loads the page again.
    WebResourceError error = webResourceError(u"web-process", int(failure), m_recovery.givingUpDescription(failure));
    error.kind = WebResourceErrorKind::connect;
    if (m_delegate.onWebResourceError)
        m_delegate.onWebResourceError(error);
}

Task<> WebKitWebViewController::checkResponsive()
{
    if (m_checkingResponsive || !m_load.finished || m_documentUrl.isEmpty())
        co_return;
    m_checkingResponsive = true;
    const std::weak_ptr<bool> alive = m_alive;
    bool answered = true;
    try {
        co_await withTimeLimit(m_clock, runJavaScript(QStringLiteral("0")), m_limits.responsivenessLimit,
                               std::make_exception_ptr(std::runtime_error("no answer")));
    } catch (const std::exception &) {
        answered = false;
    }
    if (alive.expired())
        co_return;
    m_checkingResponsive = false;
    // A page replaced or ended meanwhile has been dealt with on its own.
    if (answered || !m_load.finished || m_documentUrl.isEmpty() || m_endingUnresponsive)
        co_return;
    // A process stuck in a script cannot reload; ending it brings the page back like a crash.
    m_endingUnresponsive = true;
    webkit_web_view_terminate_web_process(m_view);
}

void WebKitWebViewController::reportStart(const QString &url)
{
    if (m_load.startReported)
        return;
    m_load.startReported = true;
    if (m_delegate.onPageStarted)
        m_delegate.onPageStarted(url);
}

void WebKitWebViewController::reportProgress()
{
    if (!m_load.startReported || m_load.finished)
        return;
    const int percent = qRound(webkit_web_view_get_estimated_load_progress(m_view) * 100.0);
    if (percent == m_load.lastPercent)
        return;
    m_load.lastPercent = percent;
    if (m_delegate.onProgress)
        m_delegate.onProgress(percent);
}

void WebKitWebViewController::reportFinished(const QString &url)
{
    reportProgress();
    m_load.finished = true;
    m_load.active = false;
    if (!m_documentUrl.isEmpty()) {
        m_settleTimer.start();
        m_responsivenessTimer.start();
    }
    if (m_delegate.onPageFinished)
        m_delegate.onPageFinished(url);
}

void WebKitWebViewController::failLoad(const QString &url, const WebResourceError &error)
{
    m_retryUrl = url;
    reportStart(url);
    if (m_delegate.onWebResourceError)
        m_delegate.onWebResourceError(error);
    reportFinished(url);
}

void WebKitWebViewController::stopStalledLoad()
{
    if (!m_load.active || m_load.committed)
        return;
    m_load.stalled = true;
    webkit_web_view_stop_loading(m_view);
}

void WebKitWebViewController::openNewWindow(const QString &url)
{
    // A window without an address could only be filled by its opener's scripts, and windows
    // here have no opener.
    if (url.isEmpty() || url == u"about:blank")
        return;
    std::erase_if(m_newWindows, [](const std::unique_ptr<NewWindow> &window) { return !window->isOpen(); });
    if (int(m_newWindows.size()) >= m_limits.maxNewWindows)
        return;
    // A new window is not the application's top-level frame: the embedded rule applies too.
    if (!ask(url, false))
        return;
    auto window = std::make_unique<NewWindow>(
        m_newWindowContentManager, m_settings, [this](const QString &address) { return ask(address, false); },
        m_limits.newWindowSettleLimit);
    window->load(url);
    m_newWindows.push_back(std::move(window));
}

} // namespace zorvi
