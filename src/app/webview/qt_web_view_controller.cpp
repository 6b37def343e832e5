#include "app/webview/qt_web_view_controller.h"

#include "core/async/future.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStandardPaths>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <stdexcept>

namespace zorvi {

// Chromium's network error codes, as the engine reports them. The engine files them under
// domains by their range (-7, a time-out, is an "internal" one), so the code alone decides,
// except for HTTP status codes, which share the number space.
WebResourceErrorKind classifyLoadError(QWebEngineLoadingInfo::ErrorDomain domain, int code)
{
    if (domain == QWebEngineLoadingInfo::HttpStatusCodeDomain || domain == QWebEngineLoadingInfo::NoErrorDomain)
        return WebResourceErrorKind::other;
    switch (code) {
    case -102: // connection refused
    case -104: // connection failed
    case -106: // internet disconnected
    case -109: // address unreachable
        return WebResourceErrorKind::connect;
    case -105: // name not resolved
    case -137: // name resolution failed
        return WebResourceErrorKind::hostLookup;
    case -7:   // timed out
    case -118: // connection timed out
        return WebResourceErrorKind::timeout;
    default:
        return WebResourceErrorKind::other;
    }
}

namespace {

QString webChannelLibraryScript()
{
    static const QString text = [] {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("qwebchannel.js is not among the application's resources");
        return QString::fromUtf8(file.readAll());
    }();
    return text;
}

// A page the web application opened beside itself. It gets a window only once its first address
// has been allowed.
class PopupPage final : public QWebEnginePage
{
public:
    PopupPage(QWebEngineProfile *profile, ZorviWebEnginePage::Decider decider)
        : QWebEnginePage(profile), m_decider(std::move(decider))
    {
        connect(this, &QWebEnginePage::windowCloseRequested, this, [this] {
            if (m_view)
                m_view->close();
            else
                deleteLater();
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        if (!m_decider(url, false)) {
            if (!m_view)
                deleteLater();
            return false;
        }
        if (!m_view) {
            m_view = new QWebEngineView();
            m_view->setAttribute(Qt::WA_DeleteOnClose);
            m_view->setPage(this);
            setParent(m_view);
            m_view->resize(900, 700);
            m_view->show();
        }
        return true;
    }

private:
    ZorviWebEnginePage::Decider m_decider;
    QPointer<QWebEngineView> m_view;
};

} // namespace

ZorviWebEnginePage::ZorviWebEnginePage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {}

bool ZorviWebEnginePage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    return m_decider ? m_decider(url, isMainFrame) : true;
}

QWebEnginePage *ZorviWebEnginePage::createWindow(WebWindowType)
{
    if (!m_decider)
        return nullptr;
    // A new window is not the top-level frame of the application: the embedded rule applies.
    return new PopupPage(profile(), m_decider);
}

QWebEngineProfile *QtWebViewController::persistentProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(QStringLiteral("zorvi-pos"), QCoreApplication::instance());
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        profile->setPersistentStoragePath(data + QStringLiteral("/webengine"));
        profile->setCachePath(cache + QStringLiteral("/webengine"));
        profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    }
    return profile;
}

QString QtWebViewController::channelBootstrapScript(const QString &name)
{
    const QString quotedName =
        QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{name}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    return QStringLiteral(R"JS((function () {
  var channelName = %1;
  var pending = [];
  var target = null;
  window[channelName] = {
    postMessage: function (text) {
      text = String(text);
      if (target) target.postMessage(text);
      else pending.push(text);
    }
  };
%2
  var connectChannel = function () {
    if (!(window.qt && window.qt.webChannelTransport)) return false;
    new QWebChannel(window.qt.webChannelTransport, function (channel) {
      target = channel.objects[channelName];
      var queued = pending;
      pending = [];
      queued.forEach(function (text) { target.postMessage(text); });
    });
    return true;
  };
  if (!connectChannel()) document.addEventListener('DOMContentLoaded', connectChannel);
})();
)JS")
        .arg(quotedName, webChannelLibraryScript());
}

QtWebViewController::QtWebViewController(std::function<bool(const QUrl &)> acceptsBridgeFrom, LogSink &log, QObject *parent)
    : QObject(parent), m_acceptsBridgeFrom(std::move(acceptsBridgeFrom)), m_log(log)
{
    m_view = new QWebEngineView();
    m_page = new ZorviWebEnginePage(persistentProfile(), m_view);
    m_view->setPage(m_page);
    // Long presses and context menus belong to the web application.
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int percent) {
        if (m_delegate.onProgress && !m_inRefusedLoad)
            m_delegate.onProgress(percent);
    });
    connect(m_page, &QWebEnginePage::loadingChanged, this, &QtWebViewController::onLoadingChanged);
}

QtWebViewController::~QtWebViewController()
{
    if (m_view)
        m_page->setDecider({});
    // The page must go before the profile, which lives until the application object goes.
    if (m_view && !m_view->parent())
        delete m_view;
}

void QtWebViewController::enableJavaScript()
{
    auto *settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
}

void QtWebViewController::addJavaScriptChannel(const QString &name, std::function<void(const QString &)> onMessage)
{
    auto *object = new PrintBridgeChannelObject(
        [this, onMessage = std::move(onMessage)](const QString &text) {
            // Engine error pages get the channel too: only a page on an allowed address may speak.
            // After a failed load the page keeps the address it tried while it shows the error
            // page. What shows then is not the web application, so it gets no answer either.
            if (m_showingErrorPage || !m_acceptsBridgeFrom(m_page->url())) {
                m_log.write(QStringLiteral("PrintBridge blocked outside allowed Zorvi domain."));
                return;
            }
            onMessage(text);
        },
        this);
    if (!m_channel) {
        m_channel = new QWebChannel(this);
        m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    }
    m_channel->registerObject(name, object);

    QWebEngineScript script;
    script.setName(QStringLiteral("zorvi-channel-") + name);
    script.setSourceCode(channelBootstrapScript(name));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    m_page->scripts().insert(script);
}

void QtWebViewController::setNavigationDelegate(NavigationDelegate delegate)
{
    m_delegate = std::move(delegate);
    m_page->setDecider([this](const QUrl &url, bool isMainFrame) {
        const bool allowed =
            m_delegate.onNavigationRequest ? m_delegate.onNavigationRequest(url.toString(), isMainFrame) : true;
        if (!allowed && isMainFrame)
            m_refusedUrl = url;
        return allowed;
    });
}

void QtWebViewController::loadRequest(const QUrl &url)
{
    m_page->load(url);
}

void QtWebViewController::setBackgroundColor(const QColor &color)
{
    m_page->setBackgroundColor(color);
}

Task<> QtWebViewController::runJavaScript(const QString &script)
{
    if (!m_page)
        throw std::runtime_error("the web view is gone");
    Future<> done;
    m_page->runJavaScript(script, QWebEngineScript::MainWorld, [done](const QVariant &) mutable { done.setDone(); });
    co_await done;
}

void QtWebViewController::reload()
{
    m_page->triggerAction(QWebEnginePage::Reload);
}

QWidget *QtWebViewController::view()
{
    return m_view;
}

void QtWebViewController::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    // The engine's own error page is not a page of the web application; a failed load is reported
    // with that flag set, though.
    if (info.isErrorPage() && info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
        return;
    // The engine still announces a navigation it was told not to make, as a load that starts and
    // stops at once; the page never left, so none of it is reported.
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        m_inRefusedLoad = !m_refusedUrl.isEmpty() && info.url() == m_refusedUrl;
        m_refusedUrl.clear();
        if (m_inRefusedLoad)
            return;
    } else if (m_inRefusedLoad) {
        m_inRefusedLoad = false;
        return;
    }
    const QString url = info.url().toString();
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_showingErrorPage = false;
        if (m_delegate.onPageStarted)
            m_delegate.onPageStarted(url);
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        if (m_delegate.onPageFinished)
            m_delegate.onPageFinished(url);
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        m_showingErrorPage = m_showingErrorPage || info.isErrorPage();
        if (m_delegate.onWebResourceError) {
            WebResourceError error;
            error.description = QStringLiteral("%1 (%2)").arg(info.errorString()).arg(info.errorCode());
            error.kind = classifyLoadError(info.errorDomain(), info.errorCode());
            error.code = info.errorCode();
            m_delegate.onWebResourceError(error);
        }
        if (m_delegate.onPageFinished)
            m_delegate.onPageFinished(url);
        break;
    }
}

} // namespace zorvi
