/*
 * Compiles a JSON content rule list asynchronously through WebKit's user content filter store and
 * hands the result, or the error text, to a C++ callback. The C callback gets the heap-held
 * std::function through its single data pointer.
 */
#include "app/webview/content_filter_compiler.h"

#include "app/webview/web_profile.h"

#include <webkit/webkit.h>

namespace zorvi {

void compileContentFilter(const QString &identifier, const QByteArray &rulesJson,
                          std::function<void(WebKitUserContentFilter *filter, const QString &error)> done)
{
    using Done = std::function<void(WebKitUserContentFilter *, const QString &)>;
    // One store serves the process. It is created on the first call, in the content-rules folder
    // under the profile's cache directory.
    static WebKitUserContentFilterStore *store =
        webkit_user_content_filter_store_new((WebProfile::cacheDirectory() + QStringLiteral("/content-rules")).toUtf8().constData());
    GBytes *source = g_bytes_new(rulesJson.constData(), gsize(rulesJson.size()));
    webkit_user_content_filter_store_save(
        store, identifier.toUtf8().constData(), source, nullptr,
        [](GObject *object, GAsyncResult *result, gpointer data) {
            // unique_ptr takes back the heap copy made below, so the std::function is freed on
            // both the success and the failure path.
            std::unique_ptr<Done> done(static_cast<Done *>(data));
            GError *error = nullptr;
            WebKitUserContentFilter *filter =
                webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(object), result, &error);
            // On failure GLib fills error; its message is copied before the error is freed.
            if (!filter) {
                const QString text = QString::fromUtf8(error->message);
                g_error_free(error);
                (*done)(nullptr, text);
                return;
            }
            (*done)(filter, QString());
            // The filter is released as soon as done returns, which is why done must take its own
            // reference to keep it.
            webkit_user_content_filter_unref(filter);
        },
        new Done(std::move(done)));
    g_bytes_unref(source);
}

} // namespace zorvi
