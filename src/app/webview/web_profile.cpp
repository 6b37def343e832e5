#include "app/webview/web_profile.h"

#include <QDir>
#include <QStandardPaths>

#include <webkit/webkit.h>

namespace zorvi {

QString WebProfile::dataDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/webkit");
}

QString WebProfile::cacheDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/webkit");
}

WebKitNetworkSession *WebProfile::networkSession()
{
    static WebKitNetworkSession *session = [] {
        const QString data = dataDirectory();
        const QString cache = cacheDirectory();
        QDir().mkpath(data);
        QDir().mkpath(cache);
        auto *created = webkit_network_session_new(data.toUtf8().constData(), cache.toUtf8().constData());
        // The session's default cookie jar does not outlive the process: keep cookies in a file.
        webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(created),
                                                     (data + QStringLiteral("/cookies.sqlite")).toUtf8().constData(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        // Web processes take the languages when they start, so before the first view exists.
        const char *const languages[] = {"en-US", nullptr};
        webkit_web_context_set_preferred_languages(webkit_web_context_get_default(), languages);
        return created;
    }();
    return session;
}

} // namespace zorvi
