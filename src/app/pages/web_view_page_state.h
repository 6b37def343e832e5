#pragma once

#include "app/pages/web_shell_seams.h"
#include "app/webview/web_view_controller.h"
#include "core/async/clock.h"
#include "core/log/log_sink.h"
#include "core/providers/provider_container.h"
#include "core/shell/bridge_shim.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zorvi {

// Everything the page keeps: the web view controller, the load state, the last allowed address the
// bridge's gate reads, and the bridge keep-alive. Created once, lives as long as the page.
class _WebViewPageState final : public QObject, public WebShellPage
{
    Q_OBJECT
public:
    using ControllerFactory = std::function<std::unique_ptr<WebViewController>(_WebViewPageState &state)>;

    _WebViewPageState(ProviderContainer &container, WebShellSeams seams, ControllerFactory makeController,
                      Clock &clock, LogSink &log, QString initialUrl);
    ~_WebViewPageState() override;

    // Sets the web view up, once, before the page is first shown.
    void initialize();

    // The screen the page shows.
    enum class Screen { notInitialized, offline, loading, ready };
    Screen screen() const;
    bool showsProgressBar() const { return _isLoading || _progress < 1.0; }

    // Handlers of the web view's reports.
    bool _handleNavigationRequest(const QString &url, bool isMainFrame);
    void _handlePageStarted(const QString &url);
    void _handleProgress(int percent);
    void _handlePageFinished(const QString &url);
    void _handleResourceError(const WebResourceError &error);
    void _handleBridgeMessage(const QString &text);

    // The keep-alive of the injected bridge shim.
    Task<> _installBridgeShim() { return m_shim.installBridgeShim(); }
    Task<> _pingBridge() { return m_shim.pingBridge(); }
    void _scheduleBridgeReinstall() { m_shim.scheduleBridgeReinstall(); }
    bool hasBridgeReinstallTimer() const { return m_shim.hasRunningReinstallTimer(); }

    // Retry from the offline screen: reload what the web view shows.
    void retry();

    // WebShellPage
    std::optional<QUrl> lastAllowedUri() const override { return _lastAllowedUri; }
    QString currentUrl() const override;
    Task<> runJavaScript(const QString &script) override;
    void showPrinterProblems(const QString &text) override;
    // What the printer banner says; empty while every printer is fine.
    QString printerProblems() const { return _printerProblems; }

    WebViewController *controller() const { return _controller.get(); }
    const WebShellAddressPolicy &policy() const { return *m_seams.policy; }

    // Cleared when the page is taken off the screen: reports that come later change no state.
    bool shown = true;

    std::unique_ptr<WebViewController> _controller;
    bool _isLoading = true;
    double _progress = 0.0;
    bool _isInitialized = false;
    bool _hasError = false;
    std::optional<QUrl> _lastAllowedUri;
    QString _printerProblems;

Q_SIGNALS:
    void stateChanged();

private:
    void _initializeWebView();
    void updateState(const std::function<void()> &update);
    // A refused top-level navigation: the offline screen, and the bridge's gate closes.
    void leaveRefusedTopLevelPage();
    bool isAllowedUrl(const QString &url) const;

    ProviderContainer &m_container;
    WebShellSeams m_seams;
    ControllerFactory m_makeController;
    LogSink &m_log;
    QString m_initialUrl;
    BridgeShimInstaller m_shim;
    std::unique_ptr<BridgeMessageHandler> m_bridgeHandler;
};

} // namespace zorvi
