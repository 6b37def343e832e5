/*
 * Strips a WebKit view of its context menu and its file-drop handlers, and builds the restrictive
 * settings the shell's views start from; the caller owns the settings object returned.
 */
#include "app/webview/view_lockdown.h"

#include "app/webview/glib_signal.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <vector>

namespace zorvi {

void lockDownWebView(WebKitWebView *view)
{
    // Returning TRUE tells WebKit the menu was handled, so none is shown.
    connectSignal(
        view, "context-menu",
        [](WebKitWebView *, WebKitContextMenu *, WebKitHitTestResult *, gpointer) -> gboolean { return TRUE; }, nullptr);

    GtkWidget *widget = GTK_WIDGET(view);
    GListModel *controllers = gtk_widget_observe_controllers(widget);
    // Drop targets are removed only after the walk, because the observed list changes as
    // controllers go and the indices would shift.
    std::vector<GtkEventController *> drops;
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        // Each item carries a reference: drop targets keep it until removed, the others release it
        // at once.
        auto *controller = static_cast<GtkEventController *>(g_list_model_get_item(controllers, i));
        if (GTK_IS_DROP_TARGET(controller) || GTK_IS_DROP_TARGET_ASYNC(controller))
            drops.push_back(controller);
        else
            g_object_unref(controller);
    }
    g_object_unref(controllers);
    for (GtkEventController *controller : drops) {
        gtk_widget_remove_controller(widget, controller);
        g_object_unref(controller);
    }
}

WebKitSettings *newLockedDownSettings()
{
    WebKitSettings *settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    return settings;
}

} // namespace zorvi
