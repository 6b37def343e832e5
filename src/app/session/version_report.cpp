/*
 * Builds a plain text report, one item per line, of the shell's version, the Qt, GTK and WebKitGTK
 * versions, and the build settings. For each library, the version given by the compile-time macros
 * is compared with the one the running library reports. builtAndLoaded shows both only when they
 * differ.
 */
#include "app/session/version_report.h"

#include "core/shell/build_settings.h"

#include <QtGlobal>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace zorvi {

namespace {

QString versionText(unsigned major, unsigned minor, unsigned micro)
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(micro);
}

// Example: built 4.12.3 and loaded 4.14.1 give "4.14.1 (built with 4.12.3)"; equal versions give
// the loaded one alone.
QString builtAndLoaded(const QString &built, const QString &loaded)
{
    return built == loaded ? loaded : QStringLiteral("%1 (built with %2)").arg(loaded, built);
}

} // namespace

QString versionReport()
{
    const QString gtkVersion = builtAndLoaded(versionText(GTK_MAJOR_VERSION, GTK_MINOR_VERSION, GTK_MICRO_VERSION),
                                              versionText(gtk_get_major_version(), gtk_get_minor_version(), gtk_get_micro_version()));
    const QString webkitVersion = builtAndLoaded(
        versionText(WEBKIT_MAJOR_VERSION, WEBKIT_MINOR_VERSION, WEBKIT_MICRO_VERSION),
        versionText(webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version()));
    QString report;
    report += QStringLiteral("zorvi-pos %1\n").arg(QStringLiteral(ZORVI_VERSION));
    report += QStringLiteral("Qt %1\n").arg(builtAndLoaded(QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion())));
    report += QStringLiteral("GTK %1\n").arg(gtkVersion);
    report += QStringLiteral("WebKitGTK %1\n").arg(webkitVersion);
    report += QStringLiteral("start address: %1\n").arg(build_settings::initialUrl());
    report += QStringLiteral("service domain: %1\n").arg(build_settings::serviceDomain());
    // Lists are joined with single spaces, so an empty list leaves nothing after the colon.
    report += QStringLiteral("embedded hosts: %1\n").arg(build_settings::embeddedHosts().join(u' '));
    report += QStringLiteral("embedded host suffixes: %1\n").arg(build_settings::embeddedHostSuffixes().join(u' '));
    report += QStringLiteral("build type: %1\n").arg(QStringLiteral(ZORVI_BUILD_TYPE));
    return report;
}

} // namespace zorvi
