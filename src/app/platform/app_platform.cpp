/*
 * Prepares the process for Qt WebEngine and lists named start-up checks. The preparation sets the
 * sandbox and Chromium flag variables, shares OpenGL contexts, filters the engine's context log
 * and sets the names that decide the application's data paths. Each registration pairs a name with
 * a function that throws when its part cannot start; the connectivity registration instead
 * installs a monitor factory.
 */
#include "platform/app_platform.h"

#include "platform/connectivity/netlink_connectivity_monitor.h"
#include "shell/connectivity.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QNetworkInformation>
#include <QStandardPaths>
#include <QWebEngineProfile>

#include <unistd.h>

#include <stdexcept>

namespace zorvi {

void prepareProcessForWebEngine()
{
    // The engine's sandbox refuses to run as root; the counter PCs of some restaurants do.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Small shared-memory mounts break rendering.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // The flag is appended only once, keeping any flags already given; trimmed drops the leading
    // space when the variable was empty.
    if (!flags.contains("--disable-dev-shm-usage"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --disable-dev-shm-usage").trimmed());
    // Qt requires this attribute to be set before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine's start-up parameters are not diagnostics of the shell.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    // These names form the AppDataLocation path that the data-directory registration creates.
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvi"));
    QCoreApplication::setApplicationName(QStringLiteral("zorvi-pos"));
}

std::vector<PlatformRegistration> appPlatformRegistrations()
{
    return {
        {QStringLiteral("embedded web view"),
         [] {
             // Fails when the engine cannot provide its default profile.
             if (!QWebEngineProfile::defaultProfile())
                 throw std::runtime_error("Qt WebEngine did not start");
         }},
        {QStringLiteral("application data directory"),
         [] {
             const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
             // Fails both when the platform offers no writable location and when the directory
             // cannot be made.
             if (path.isEmpty() || !QDir().mkpath(path))
                 throw std::runtime_error("cannot create the application data directory");
         }},
        {QStringLiteral("preferences store"), [] {}},
        {QStringLiteral("network information"),
         [] {
             // Needs a backend that reports reachability.
             if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
                 throw std::runtime_error("no network information backend");
         }},
        {QStringLiteral("connectivity monitor"),
         [] {
             // Only installs the factory here; no monitor is created until the factory is called.
             setPlatformConnectivityMonitorFactory(
                 [] { return std::make_shared<NetlinkConnectivityMonitor>(); });
         }},
    };
}

} // namespace zorvi
