#pragma once

#include "app/webview/page_recovery.h"
#include "app/webview/web_view_controller.h"
#include "app/widgets/object_ref.h"
#include "core/async/clock.h"
#include "core/log/log_sink.h"
#include "core/shell/bridge_message_limit.h"
#include "core/shell/content_rules.h"
#include "core/shell/zorvi_domain_policy.h"

#include <glib-object.h>

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

typedef struct _WebKitSettings WebKitSettings;
typedef struct _WebKitUserContentFilter WebKitUserContentFilter;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace zorvi {

class NewWindow;

// The web view on WebKitGTK, in the process's persistent web profile.
//
// Navigation is judged in three layers. Content rules built from the domain policy stop a
// refused document load in the engine before any request leaves: in the top frame whatever the
// top-level rule refuses, in frames whatever both rules refuse. The page's navigation handler is
// asked about every navigation the engine is about to make; the engine does not say there which
// frame it is for, so it is asked as for a frame. When it refuses, the load is left to the rules
// if they are sure to stop it (else the engine is told not to make it), and only a top-level
// load that the rules stopped is reported back by the engine (as a load failed "blocked by a
// content blocker"); a frame's is stopped silently. That failure is what tells the two apart.
// Last, the top-level document's response is checked with the top-level rule.
//
// A page whose web process ends, or that stops answering a periodic trivial script, is loaded
// again after a pause, a few times in a row (PageRecovery); the failure after that is reported
// as an unreachable page, so the page shows its offline screen and Retry starts afresh.
class WebKitWebViewController final : public QObject, public WebViewController
{
    Q_OBJECT
public:
    struct Limits {
        // A page load whose request makes no progress for this long counts as timed out. The
        // engine reports connect time-outs itself (after about 8 s); this catches a server that
        // accepts the connection and never answers, which no engine reports. 20 s lets a slow
        // but working server through and does not leave the cashier at a blank screen.
        std::chrono::milliseconds stallLimit{20'000};
        // New windows alive at once; further requests are refused.
        int maxNewWindows = 3;
        // A new window that shows no allowed page within this time is closed.
        std::chrono::milliseconds newWindowSettleLimit{5'000};
        // A page whose process ends or stops answering is reloaded after this pause (long enough
        // for a crash that comes from outside, such as memory pressure, to pass)...
        std::chrono::milliseconds recoveryPause{1'000};
        // ...this many times in a row; the next failure shows the offline screen.
        int recoveryReloads = 3;
        // A page that has been up this long since it finished loading counts as healed.
        std::chrono::milliseconds recoverySettleTime{30'000};
        // The shown page is asked this often to run a trivial script, and counts as not
        // responding when it has not within the limit (a busy page answers well within it).
        std::chrono::milliseconds responsivenessInterval{10'000};
        std::chrono::milliseconds responsivenessLimit{10'000};
        // Longest channel message, in UTF-16 code units. Of a longer one the relay hands over only
        // the first this-plus-one units, so the receiver sees it was too long while the host never
        // copies the rest.
        qsizetype maxChannelMessageLength = kMaxBridgeMessageLength;
    };

    // `log` gets the lines only the web view can write (its navigation rules unusable).
    explicit WebKitWebViewController(LogSink &log, const ZorviDomainPolicy &policy = ZorviDomainPolicy::buildDefault());
    WebKitWebViewController(LogSink &log, const ZorviDomainPolicy &policy, Limits limits);
    ~WebKitWebViewController() override;

    void enableJavaScript() override;
    void addJavaScriptChannel(const QString &name, std::function<void(const QString &)> onMessage) override;
    void setNavigationDelegate(NavigationDelegate delegate) override;
    void loadRequest(const QUrl &url) override;
    void setBackgroundColor(const Color &color) override;
    Task<> runJavaScript(const QString &script) override;
    void reload() override;
    QString currentUrl() const override;
    GtkWidget *view() override;

    WebKitWebView *webView() const { return m_view.get(); }
    // The windows the web application has open beside itself.
    int newWindowCount() const;
    // Failures of the page's process counted towards giving up (see Limits).
    int recoveryFailuresInARow() const { return m_recovery.failuresInARow(); }

private:
    struct Channel;
    struct PageLoad {
        bool active = false;
        bool committed = false;
        bool startReported = false;
        bool finished = false;
        bool stalled = false;
        // Stopped at the response check; already reported.
        bool refused = false;
        int lastPercent = -1;
    };

    // Runs `work` once the content rules are in place, in the order of the calls.
    void whenReady(std::function<void()> work);
    void onRulesCompiled();
    bool ask(const QString &url, bool isMainFrame);

    static gboolean onDecidePolicy(WebKitWebView *view, GObject *decision, int type, gpointer self);
    bool decideNavigation(GObject *decision);
    bool decideResponse(GObject *decision);
    static void onLoadChanged(WebKitWebView *view, int event, gpointer self);
    static gboolean onLoadFailed(WebKitWebView *view, int event, const char *uri, GError *error, gpointer self);
    static void onProgress(WebKitWebView *view, GParamSpec *, gpointer self);
    static void onUriChanged(WebKitWebView *view, GParamSpec *, gpointer self);
    static GtkWidget *onCreate(WebKitWebView *view, GObject *action, gpointer self);
    static void onWebProcessTerminated(WebKitWebView *view, int reason, gpointer self);

    void reportStart(const QString &url);
    void reportProgress();
    void reportFinished(const QString &url);
    void failLoad(const QString &url, const WebResourceError &error);
    void stopStalledLoad();
    void openNewWindow(const QString &url);
    void recover(PageFailure failure, const QString &url);
    Task<> checkResponsive();

    Limits m_limits;
    ContentRules m_windowRules;
    LogSink &m_log;
    ObjectRef<WebKitWebView> m_view;
    ObjectRef<WebKitUserContentManager> m_contentManager;
    ObjectRef<WebKitUserContentManager> m_newWindowContentManager;
    ObjectRef<WebKitSettings> m_settings;
    int m_rulesPending = 0;
    QString m_rulesError;
    std::deque<std::function<void()>> m_queue;
    NavigationDelegate m_delegate;
    std::vector<std::unique_ptr<Channel>> m_channels;
    // Addresses the handler refused before the engine could say the frame, most recent last.
    QStringList m_refusedUnknownFrame;
    PageLoad m_load;
    QString m_documentUrl;
    // What Retry loads instead of reloading the document shown: the top-level address whose load
    // failed last, or the page a refused document replaced; cleared when a document commits.
    QString m_retryUrl;
    QTimer m_stallTimer;
    std::vector<std::unique_ptr<NewWindow>> m_newWindows;
    QtClock m_clock;
    PageRecovery m_recovery;
    QTimer m_recoveryTimer;
    QTimer m_settleTimer;
    QTimer m_responsivenessTimer;
    bool m_checkingResponsive = false;
    // The process is being ended because its page stopped answering.
    bool m_endingUnresponsive = false;
    // Lets callbacks that outlive the controller see that it has gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zorvi
