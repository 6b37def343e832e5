/*
 * Holds the page's load state and acts as the WebShellPage that the bridge handler sees.
 * Initialisation builds the controller once. For an allowed initial address it enables JavaScript,
 * adds the PrintBridge channel, installs a navigation delegate that routes each report to a
 * _handle method, and starts the load; otherwise the state goes straight to error. Web view
 * reports change fields only while shown is true, and each change goes through updateState, which
 * emits stateChanged once. screen() checks _isInitialized, then _hasError, then the progress
 * values, in that order.
 */
#include "app/pages/web_view_page_state.h"

#include "app/app_config.h"

#include <stdexcept>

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
    // Built last, when m_seams and m_log are already set; makeBridgeHandler must be non-empty,
    // because it is called without a check.
    m_bridgeHandler = m_seams.makeBridgeHandler(*this, m_log);
}

_WebViewPageState::~_WebViewPageState()
{
    // Clearing shown first means reports arriving during teardown change no state before the
    // shim's reinstall is cancelled.
    shown = false;
    m_shim.cancelReinstall();
}

void _WebViewPageState::initialize()
{
    // Only the first call builds the web view; later calls do nothing.
    if (!_isInitialized)
        _initializeWebView();
}

void _WebViewPageState::_initializeWebView()
{
    // Read for its failure: a container without a configuration is a start-up fault.
    m_container.read(appConfigProvider);
    auto controller = m_makeController(*this);
    const QUrl initial(m_initialUrl, QUrl::TolerantMode);
    // An invalid or empty address counts as blocked and takes the error branch below.
    const bool parsed = initial.isValid() && !initial.isEmpty();
    if (parsed && m_seams.policy->isAllowedTopLevel(initial)) {
        // Set before the load, so bridge messages from the first page already find an allowed
        // address.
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
        delegate.onTopLevelNavigationRefused = [this](const QString &) { leaveRefusedTopLevelPage(); };
        controller->setNavigationDelegate(std::move(delegate));
        controller->loadRequest(initial);
        controller->setBackgroundColor(Color::fromArgb(0xFFFFFFFF));
        _controller = std::move(controller);
        _isInitialized = true;
        return;
    }
    m_log.write(QStringLiteral("Blocked initial WebView URL: ") + m_initialUrl);
    // The controller is kept without a load, so retry() still has a controller to call reload on.
    _controller = std::move(controller);
    _hasError = true;
    _isInitialized = true;
}

_WebViewPageState::Screen _WebViewPageState::screen() const
{
    // The order decides the screen: before initialisation nothing else counts, and an error
    // outranks loading.
    if (!_isInitialized)
        return Screen::notInitialized;
    if (_hasError)
        return Screen::offline;
    // Loading lasts while either _isLoading is set or _progress is below 1.0; a report of 100
    // before the page finishes still gives loading.
    return showsProgressBar() ? Screen::loading : Screen::ready;
}

bool _WebViewPageState::isAllowedUrl(const QString &url) const
{
    const QUrl parsed(url, QUrl::TolerantMode);
    return parsed.isValid() && !parsed.isEmpty() && m_seams.policy->isAllowedTopLevel(parsed);
}

bool _WebViewPageState::_handleNavigationRequest(const QString &url, bool isMainFrame)
{
    // The top-level rule admits a URL for any frame; the embedded rule is an extra allowance only
    // for subframes.
    if (isAllowedUrl(url))
        return true;
    if (!isMainFrame) {
        const QUrl parsed(url, QUrl::TolerantMode);
        if (parsed.isValid() && !parsed.isEmpty() && m_seams.policy->isAllowedEmbedded(parsed))
            return true;
    }
    m_log.write(QStringLiteral("Blocked navigation outside Zorvi domain: ") + url);
    // Only a refused main-frame navigation switches to the offline screen and clears the last
    // allowed address; a refused subframe is only logged.
    if (isMainFrame)
        leaveRefusedTopLevelPage();
    return false;
}

void _WebViewPageState::leaveRefusedTopLevelPage()
{
    if (!shown)
        return;
    updateState([this] {
        _hasError = true;
        _lastAllowedUri.reset();
    });
}

void _WebViewPageState::_handlePageStarted(const QString &url)
{
    if (!shown)
        return;
    updateState([this, &url] {
        _isLoading = true;
        // A page start clears the error, which is how a retry leaves the offline screen. An
        // address that is not allowed leaves _lastAllowedUri as it was, or as none after a
        // refusal.
        _hasError = false;
        if (isAllowedUrl(url))
            _lastAllowedUri = QUrl(url, QUrl::TolerantMode);
    });
}

void _WebViewPageState::_handleProgress(int percent)
{
    if (!shown)
        return;
    // A report of 45 becomes 0.45.
    updateState([this, percent] { _progress = percent / 100.0; });
}

void _WebViewPageState::_handlePageFinished(const QString &)
{
    if (shown)
        updateState([this] { _isLoading = false; });
    // The shim is set up after every finished page, even once shown is cleared.
    m_shim.setUpAfterPageFinished();
}

void _WebViewPageState::_handleResourceError(const WebResourceError &error)
{
    m_log.write(QStringLiteral("WebView Error: ") + error.description);
    // Only connect, host lookup and timeout errors switch to the offline screen; any other error
    // is only logged.
    const bool unreachable = error.kind == WebResourceErrorKind::connect || error.kind == WebResourceErrorKind::hostLookup
                             || error.kind == WebResourceErrorKind::timeout;
    if (unreachable && shown)
        updateState([this] { _hasError = true; });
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

void _WebViewPageState::showPrinterProblems(const QString &text)
{
    // Not gated on shown: the printer handler's text always updates the state and emits
    // stateChanged.
    updateState([this, text] { _printerProblems = text; });
}

QString _WebViewPageState::currentUrl() const
{
    return _controller ? _controller->currentUrl() : QString();
}

Task<> _WebViewPageState::runJavaScript(const QString &script)
{
    // Throws instead of returning a task, so callers before set-up, such as the shim, see the
    // failure at the call.
    if (!_controller)
        throw std::runtime_error("the web view is not set up");
    return _controller->runJavaScript(script);
}

void _WebViewPageState::updateState(const std::function<void()> &update)
{
    // The update runs first, then exactly one signal follows.
    update();
    Q_EMIT stateChanged();
}

} // namespace zorvi
