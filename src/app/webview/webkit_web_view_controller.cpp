#include "app/webview/webkit_web_view_controller.h"

#include "core/async/future.h"

#include <webkit/webkit.h>

namespace zorvi {

WebKitWebViewController::WebKitWebViewController(LogSink &log) : m_log(log)
{
    m_view = ObjectRef<GtkWidget>::sink(webkit_web_view_new());
}

WebKitWebViewController::~WebKitWebViewController() = default;

void WebKitWebViewController::enableJavaScript() {}
void WebKitWebViewController::addJavaScriptChannel(const QString &, std::function<void(const QString &)>) {}
void WebKitWebViewController::setNavigationDelegate(NavigationDelegate delegate)
{
    m_delegate = std::move(delegate);
}

void WebKitWebViewController::loadRequest(const QUrl &url)
{
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(m_view.get()), url.toString(QUrl::FullyEncoded).toUtf8().constData());
}

void WebKitWebViewController::setBackgroundColor(const Color &color)
{
    const GdkRGBA rgba{color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f, color.alpha / 255.0f};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(m_view.get()), &rgba);
}

Task<> WebKitWebViewController::runJavaScript(const QString &script)
{
    co_return;
}

void WebKitWebViewController::reload()
{
    webkit_web_view_reload(WEBKIT_WEB_VIEW(m_view.get()));
}

GtkWidget *WebKitWebViewController::view()
{
    return m_view;
}

QString WebKitWebViewController::currentUrl() const
{
    const char *uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(m_view.get()));
    return uri ? QString::fromUtf8(uri) : QString();
}

} // namespace zorvi
