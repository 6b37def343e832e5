// What the counter PC's web view does not offer, on the real engine.
#include "support/engine_view.h"
#include "support/loopback_http_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

using namespace zorvi;
using namespace zorvi::testing;

namespace {

// Counts the widget's GTK drop target controllers, sync or async. The controller list model and
// each item taken from it come with a reference, released here.
int dropTargets(GtkWidget *widget)
{
    int count = 0;
    GListModel *controllers = gtk_widget_observe_controllers(widget);
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        GObject *controller = G_OBJECT(g_list_model_get_item(controllers, i));
        count += GTK_IS_DROP_TARGET(controller) || GTK_IS_DROP_TARGET_ASYNC(controller) ? 1 : 0;
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return count;
}

} // namespace

TEST(WebKitLockdown, NoDeveloperToolsNoDropsNoMenuAndEnglishForThePage)
{
    LoopbackHttpServer server;
    server.setPage("/", "<!doctype html><p>POS");
    EngineView page;
    page.load(server.url());
    ASSERT_TRUE(waitUntil([&] { return page.finishedLoading(server.url()); }));
    WebKitWebView *view = page.controller().webView();
    EXPECT_FALSE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)));
    EXPECT_EQ(dropTargets(GTK_WIDGET(view)), 0) << "files dropped onto the page would be opened";
    gboolean handled = FALSE;
    WebKitContextMenu *menu = webkit_context_menu_new();
    // Emits context-menu by hand with no event; handled comes back TRUE only if a handler claimed
    // the signal, which keeps the engine's own menu from showing.
    g_signal_emit_by_name(view, "context-menu", menu, nullptr, &handled);
    g_object_unref(menu);
    EXPECT_TRUE(handled) << "the engine's menu would show";
    EXPECT_EQ(page.evaluate("navigator.language"), "en-US");

    // A view as the engine makes it takes drops: the count above is not zero by accident.
    GtkWidget *plain = GTK_WIDGET(g_object_ref_sink(webkit_web_view_new()));
    EXPECT_GT(dropTargets(plain), 0);
    g_object_unref(plain);
}
