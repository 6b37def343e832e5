#include "app/app_platform.h"

#include "app/webview/qt_web_view_controller.h"
#include "core/shell/connectivity.h"
#include "platform/connectivity/netlink_connectivity_monitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QNetworkInformation>
#include <QStandardPaths>

#include <unistd.h>

#include <stdexcept>

namespace zorvi {

void prepareProcessForWebEngine()
{
    // Chromium's sandbox does not start for root, and the page process would exit at once.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Small shared-memory mounts break rendering.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-dev-shm-usage"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --disable-dev-shm-usage").trimmed());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine's start-up parameters are not diagnostics of the shell.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvi"));
    QCoreApplication::setApplicationName(QStringLiteral("zorvi-pos"));
}

std::vector<PlatformRegistration> appPlatformRegistrations()
{
    return {
        {QStringLiteral("embedded web view"),
         [] {
             // Opens the persistent profile early, so a broken data directory shows at start.
             if (!QtWebViewController::persistentProfile())
                 throw std::runtime_error("Qt WebEngine did not start");
         }},
        {QStringLiteral("preferences store"),
         [] {
             // The store's folder; the store itself is opened on first use.
             const QString path = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
             if (path.isEmpty() || !QDir().mkpath(path))
                 throw std::runtime_error("cannot create the folder of the preferences store");
         }},
        {QStringLiteral("application data directory"),
         [] {
             const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
             if (path.isEmpty() || !QDir().mkpath(path))
                 throw std::runtime_error("cannot create the application data directory");
         }},
        {QStringLiteral("network information"),
         [] {
             if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
                 throw std::runtime_error("no network information backend");
         }},
        {QStringLiteral("connectivity monitor"),
         [] {
             setPlatformConnectivityMonitorFactory(
                 [] { return std::make_shared<NetlinkConnectivityMonitor>(); });
         }},
    };
}

} // namespace zorvi
