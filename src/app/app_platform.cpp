/*
 * Names the process and lists the platform services that start-up registers, each as a labelled
 * step that throws std::runtime_error when it cannot be met. QStandardPaths builds the
 * configuration and data folder paths from the organisation and application names set in
 * prepareProcess, so prepareProcess must run before any registration asks for those paths.
 */
#include "app/app_platform.h"

#include "core/shell/connectivity.h"
#include "platform/connectivity/netlink_connectivity_monitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkInformation>
#include <QStandardPaths>

#include <gtk/gtk.h>

#include <stdexcept>

namespace zorvi {

void prepareProcess()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvi"));
    QCoreApplication::setApplicationName(QStringLiteral("zorvi-pos"));
    g_set_prgname("zorvi-pos");
}

std::vector<PlatformRegistration> appPlatformRegistrations()
{
    return {
        {QStringLiteral("embedded web view"),
         [] {
             // Only checks: main initialises GTK before the registrations run.
             if (!gtk_is_initialized())
                 throw std::runtime_error("GTK is not initialised");
         }},
        {QStringLiteral("preferences store"),
         [] {
             // The store's folder; the store itself is opened on first use.
             const QString path = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
             // An empty path means Qt found no writable location; mkpath also succeeds when the
             // folder already exists.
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
             // Only installs a factory, which makes a fresh NetlinkConnectivityMonitor on each
             // call, so nothing is opened here.
             setPlatformConnectivityMonitorFactory(
                 [] { return std::make_shared<NetlinkConnectivityMonitor>(); });
         }},
    };
}

} // namespace zorvi
