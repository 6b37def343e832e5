#pragma once

#include "app/webview/web_view_controller.h"
#include "core/log/log_sink.h"

#include <QObject>
#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include <functional>
#include <memory>

class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

namespace zorvi {

// The page object the channel exposes to the document: one slot taking one text.
class PrintBridgeChannelObject : public QObject
{
    Q_OBJECT
public:
    explicit PrintBridgeChannelObject(std::function<void(const QString &)> onMessage, QObject *parent = nullptr)
        : QObject(parent), m_onMessage(std::move(onMessage))
    {
    }

public slots:
    void postMessage(const QString &text) { m_onMessage(text); }

private:
    std::function<void(const QString &)> m_onMessage;
};

// The kind of a failed load, from the engine's error domain and code.
WebResourceErrorKind classifyLoadError(QWebEngineLoadingInfo::ErrorDomain domain, int code);

// Asks the page's navigation handler about every request the engine makes.
class ZorviWebEnginePage : public QWebEnginePage
{
    Q_OBJECT
public:
    using Decider = std::function<bool(const QUrl &url, bool isMainFrame)>;
    ZorviWebEnginePage(QWebEngineProfile *profile, QObject *parent);
    void setDecider(Decider decider) { m_decider = std::move(decider); }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    Decider m_decider;
};

// The web view on Qt WebEngine, with a persistent profile and the channel bootstrap injected into
// every top-level document.
class QtWebViewController final : public QObject, public WebViewController
{
    Q_OBJECT
public:
    // `acceptsBridgeFrom` decides, for the page's current address, whether its messages are handled.
    QtWebViewController(std::function<bool(const QUrl &)> acceptsBridgeFrom, LogSink &log, QObject *parent = nullptr);
    ~QtWebViewController() override;

    void enableJavaScript() override;
    void addJavaScriptChannel(const QString &name, std::function<void(const QString &)> onMessage) override;
    void setNavigationDelegate(NavigationDelegate delegate) override;
    void loadRequest(const QUrl &url) override;
    void setBackgroundColor(const QColor &color) override;
    Task<> runJavaScript(const QString &script) override;
    void reload() override;
    QWidget *view() override;

    QWebEnginePage *page() const { return m_page; }

    // The profile that keeps cookies and storage between runs, under the user's data directory.
    static QWebEngineProfile *persistentProfile();
    // The page-side part of a channel: `window.<name>.postMessage(text)`, usable as soon as the
    // document exists; messages posted before the channel is connected are queued.
    static QString channelBootstrapScript(const QString &name);

private:
    void onLoadingChanged(const QWebEngineLoadingInfo &info);

    std::function<bool(const QUrl &)> m_acceptsBridgeFrom;
    LogSink &m_log;
    QPointer<QWebEngineView> m_view;
    ZorviWebEnginePage *m_page = nullptr;
    QWebChannel *m_channel = nullptr;
    NavigationDelegate m_delegate;
    bool m_showingErrorPage = false;
    QUrl m_refusedUrl;
    bool m_inRefusedLoad = false;
};

} // namespace zorvi
