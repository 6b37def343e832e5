#pragma once

#include "app/webview/web_view_controller.h"
#include "app/widgets/object_ref.h"
#include "core/log/log_sink.h"

typedef struct _WebKitWebView WebKitWebView;

namespace zorvi {

// Placeholder engine adapter: loads pages and runs scripts; the full adapter replaces it.
class WebKitWebViewController final : public WebViewController
{
public:
    explicit WebKitWebViewController(LogSink &log);
    ~WebKitWebViewController() override;

    void enableJavaScript() override;
    void addJavaScriptChannel(const QString &name, std::function<void(const QString &)> onMessage) override;
    void setNavigationDelegate(NavigationDelegate delegate) override;
    void loadRequest(const QUrl &url) override;
    void setBackgroundColor(const Color &color) override;
    Task<> runJavaScript(const QString &script) override;
    void reload() override;
    GtkWidget *view() override;
    QString currentUrl() const override;

private:
    LogSink &m_log;
    ObjectRef<GtkWidget> m_view;
    NavigationDelegate m_delegate;
};

} // namespace zorvi
