#pragma once

#include "app/color.h"
#include "core/async/task.h"

#include <QString>
#include <QUrl>

#include <functional>

typedef struct _GtkWidget GtkWidget;

namespace zorvi {

enum class WebResourceErrorKind { connect, hostLookup, timeout, other };

struct WebResourceError {
    QString description;
    WebResourceErrorKind kind = WebResourceErrorKind::other;
    int code = 0;
};

// The page's handlers for what the web view reports.
struct NavigationDelegate {
    // True lets the navigation go ahead.
    std::function<bool(const QString &url, bool isMainFrame)> onNavigationRequest;
    std::function<void(const QString &url)> onPageStarted;
    std::function<void(int percent)> onProgress;
    std::function<void(const QString &url)> onPageFinished;
    std::function<void(const WebResourceError &error)> onWebResourceError;
    // A load that onNavigationRequest refused without knowing its frame (asked as for a frame,
    // because the engine cannot say before the load) turned out to be a top-level navigation:
    // leave the web application as for a refused top-level navigation, without logging it again.
    std::function<void(const QString &url)> onTopLevelNavigationRefused;
};

// The embedded web view as the page drives it. Calls are carried out in the order issued.
class WebViewController
{
public:
    virtual ~WebViewController() = default;
    virtual void enableJavaScript() = 0;
    virtual void addJavaScriptChannel(const QString &name, std::function<void(const QString &)> onMessage) = 0;
    virtual void setNavigationDelegate(NavigationDelegate delegate) = 0;
    virtual void loadRequest(const QUrl &url) = 0;
    virtual void setBackgroundColor(const Color &color) = 0;
    // Completes when the page has run the script.
    virtual Task<> runJavaScript(const QString &script) = 0;
    virtual void reload() = 0;
    // The address of the document the top-level frame shows now; empty while it shows none of
    // the web application (nothing loaded yet, an error). Read by the bridge's gate per message.
    virtual QString currentUrl() const = 0;
    // The widget that shows the page. The controller keeps a reference for its own life; the page
    // puts the widget in its layout.
    virtual GtkWidget *view() = 0;
};

} // namespace zorvi
