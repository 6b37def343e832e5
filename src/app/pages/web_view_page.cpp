#include "app/pages/web_view_page.h"

#include "app/app_config.h"
#include "app/pages/offline_page.h"
#include "app/theme.h"
#include "app/webview/qt_web_view_controller.h"
#include "app/widgets/activity_indicator.h"
#include "core/shell/connectivity.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zorvi {

_WebViewPageState::_WebViewPageState(ProviderContainer &container, WebShellSeams seams, ControllerFactory makeController,
                                     Clock &clock, LogSink &log, QString initialUrl)
    : m_container(container),
      m_seams(std::move(seams)),
      m_makeController(std::move(makeController)),
      m_log(log),
      m_initialUrl(std::move(initialUrl)),
      m_shim([this](const QString &script) { return runJavaScript(script); }, clock, log)
{
    m_bridgeHandler = m_seams.makeBridgeHandler(*this, m_log);
}

_WebViewPageState::~_WebViewPageState()
{
    mounted = false;
    m_shim.cancelReinstall();
}

void _WebViewPageState::didChangeDependencies()
{
    if (!_isInitialized)
        _initializeWebView();
}

void _WebViewPageState::_initializeWebView()
{
    // Read for its failure: a container without a configuration is a start-up fault.
    m_container.read(appConfigProvider);
    auto controller = m_makeController(*this);
    const QUrl initial(m_initialUrl, QUrl::TolerantMode);
    const bool parsed = initial.isValid() && !initial.isEmpty();
    if (parsed && m_seams.policy->isAllowedTopLevel(initial)) {
        _lastAllowedUri = initial;
        controller->enableJavaScript();
        controller->addJavaScriptChannel(QStringLiteral("PrintBridge"),
                                         [this](const QString &text) { _handleBridgeMessage(text); });
        NavigationDelegate delegate;
        delegate.onNavigationRequest = [this](const QString &url, bool isMainFrame) {
            return _handleNavigationRequest(url, isMainFrame);
        };
        delegate.onPageStarted = [this](const QString &url) { _handlePageStarted(url); };
        delegate.onProgress = [this](int percent) { _handleProgress(percent); };
        delegate.onPageFinished = [this](const QString &url) { _handlePageFinished(url); };
        delegate.onWebResourceError = [this](const WebResourceError &error) { _handleResourceError(error); };
        controller->setNavigationDelegate(std::move(delegate));
        controller->loadRequest(initial);
        controller->setBackgroundColor(Qt::white);
        _controller = std::move(controller);
        _isInitialized = true;
        return;
    }
    m_log.write(QStringLiteral("Blocked initial WebView URL: ") + m_initialUrl);
    _controller = std::move(controller);
    _hasError = true;
    _isInitialized = true;
}

_WebViewPageState::Screen _WebViewPageState::screen() const
{
    if (!_isInitialized)
        return Screen::notInitialized;
    if (_hasError)
        return Screen::offline;
    return showsProgressBar() ? Screen::loading : Screen::ready;
}

bool _WebViewPageState::isAllowedUrl(const QString &url) const
{
    const QUrl parsed(url, QUrl::TolerantMode);
    return parsed.isValid() && !parsed.isEmpty() && m_seams.policy->isAllowedTopLevel(parsed);
}

bool _WebViewPageState::_handleNavigationRequest(const QString &url, bool isMainFrame)
{
    if (isAllowedUrl(url))
        return true;
    if (!isMainFrame) {
        const QUrl parsed(url, QUrl::TolerantMode);
        if (parsed.isValid() && !parsed.isEmpty() && m_seams.policy->isAllowedEmbedded(parsed))
            return true;
    }
    m_log.write(QStringLiteral("Blocked navigation outside Zorvi domain: ") + url);
    if (isMainFrame && mounted) {
        setState([this] {
            _hasError = true;
            _lastAllowedUri.reset();
        });
    }
    return false;
}

void _WebViewPageState::_handlePageStarted(const QString &url)
{
    if (!mounted)
        return;
    setState([this, &url] {
        _isLoading = true;
        _hasError = false;
        if (isAllowedUrl(url))
            _lastAllowedUri = QUrl(url, QUrl::TolerantMode);
    });
}

void _WebViewPageState::_handleProgress(int percent)
{
    if (!mounted)
        return;
    setState([this, percent] { _progress = percent / 100.0; });
}

void _WebViewPageState::_handlePageFinished(const QString &)
{
    if (mounted)
        setState([this] { _isLoading = false; });
    m_shim.setUpAfterPageFinished();
}

void _WebViewPageState::_handleResourceError(const WebResourceError &error)
{
    m_log.write(QStringLiteral("WebView Error: ") + error.description);
    const bool unreachable = error.kind == WebResourceErrorKind::connect || error.kind == WebResourceErrorKind::hostLookup
                             || error.kind == WebResourceErrorKind::timeout;
    if (unreachable && mounted)
        setState([this] { _hasError = true; });
}

void _WebViewPageState::_handleBridgeMessage(const QString &text)
{
    m_bridgeHandler->handleBridgeMessage(text);
}

void _WebViewPageState::retry()
{
    // The offline screen stays until the reload's page start clears it.
    if (_controller)
        _controller->reload();
}

Task<> _WebViewPageState::runJavaScript(const QString &script)
{
    if (!_controller)
        throw std::runtime_error("the web view is not set up");
    return _controller->runJavaScript(script);
}

void _WebViewPageState::setState(const std::function<void()> &update)
{
    update();
    emit stateChanged();
}

// ---------------------------------------------------------------------------------------------

WebViewPage::WebViewPage(ProviderContainer &container, WebShellSeams seams,
                         _WebViewPageState::ControllerFactory makeController, Clock &clock, LogSink &log,
                         QString initialUrl, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("webViewPage"));
    m_state = std::make_unique<_WebViewPageState>(container, std::move(seams), std::move(makeController), clock, log,
                                                  std::move(initialUrl));

    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_initializing = new QWidget(this);
    auto *centre = new QVBoxLayout(m_initializing);
    centre->addWidget(new ActivityIndicator(m_initializing), 0, Qt::AlignCenter);
    m_stack->addWidget(m_initializing);

    m_offline = new OfflinePage([this] { m_state->retry(); }, this);
    m_stack->addWidget(m_offline);

    m_webLayer = new QWidget(this);
    m_webLayer->setObjectName(QStringLiteral("webLayer"));
    m_webLayer->installEventFilter(this);
    m_progress = new QProgressBar(m_webLayer);
    m_progress->setObjectName(QStringLiteral("pageProgress"));
    m_progress->setProperty("linear", true);
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_banner = new QLabel(QStringLiteral("No Internet Connection"), m_webLayer);
    m_banner->setObjectName(QStringLiteral("offlineBanner"));
    m_banner->setAlignment(Qt::AlignCenter);
    m_banner->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; padding: 8px; font-weight: 500; }")
                                .arg(QColor(0xD3, 0x2F, 0x2F).name()));
    m_stack->addWidget(m_webLayer);

    // The announcement of dependencies that precedes the first build.
    m_state->didChangeDependencies();
    if (auto *controller = m_state->controller()) {
        m_webView = controller->view();
        if (m_webView) {
            m_webView->setParent(m_webLayer);
            m_webView->lower();
        }
    }

    connect(m_state.get(), &_WebViewPageState::stateChanged, this, &WebViewPage::build);
    m_connectivity = container.listen(isConnectedProvider, [this](const bool &) { build(); });
    build();
}

WebViewPage::~WebViewPage()
{
    m_connectivity.reset();
    m_state.reset();
}

_WebViewPageState::ControllerFactory WebViewPage::qtWebEngineController(LogSink &log)
{
    return [&log](_WebViewPageState &state) -> std::unique_ptr<WebViewController> {
        const WebShellAddressPolicy *policy = &state.policy();
        return std::make_unique<QtWebViewController>([policy](const QUrl &url) { return policy->isAllowedTopLevel(url); },
                                                     log);
    };
}

void WebViewPage::build()
{
    ++m_buildCount;
    const auto screen = m_state->screen();
    if (screen == _WebViewPageState::Screen::notInitialized) {
        m_stack->setCurrentWidget(m_initializing);
        return;
    }
    const bool connected = m_container.read(isConnectedProvider);
    if (screen == _WebViewPageState::Screen::offline) {
        m_stack->setCurrentWidget(m_offline);
        return;
    }
    m_stack->setCurrentWidget(m_webLayer);
    m_progress->setValue(static_cast<int>(std::clamp(m_state->_progress, 0.0, 1.0) * 1000));
    m_progress->setVisible(m_state->showsProgressBar());
    m_banner->setVisible(!connected);
    layoutWebLayers();
}

bool WebViewPage::bannerShown() const
{
    return m_stack->currentWidget() == m_webLayer && !m_banner->isHidden();
}

bool WebViewPage::progressBarShown() const
{
    return m_stack->currentWidget() == m_webLayer && !m_progress->isHidden();
}

bool WebViewPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_webLayer && event->type() == QEvent::Resize)
        layoutWebLayers();
    return QWidget::eventFilter(watched, event);
}

void WebViewPage::layoutWebLayers()
{
    const QRect area = m_webLayer->rect();
    if (m_webView)
        m_webView->setGeometry(area);
    m_progress->setGeometry(0, 0, area.width(), 4);
    const int bannerHeight = m_banner->sizeHint().height();
    m_banner->setGeometry(0, area.height() - bannerHeight, area.width(), bannerHeight);
    m_progress->raise();
    m_banner->raise();
}

} // namespace zorvi
