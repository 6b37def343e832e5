// Kiosk mode under the test's own X display: full screen and frameless, shortcuts that would leave
// the web application swallowed, and the chord with its confirmation as the only way out.
#include "app/app.h"
#include "app/kiosk/kiosk_keys.h"
#include "app/prod_config.h"
#include "app/webview/view_lockdown.h"
#include "core/async/virtual_clock.h"
#include "support/fake_web_view.h"
#include "support/wait_until.h"
#include "support/widget_tree.h"

#include <gtest/gtest.h>

#include <webkit/webkit.h>

using namespace zorvi;
using namespace zorvi::testing;

namespace {

// Presses a key as the window's key handlers get it (the capture phase runs them before the page).
bool pressKey(GtkWindow *window, guint keyval, GdkModifierType modifiers)
{
    // Lists the window's controllers. Each item fetched from the list is a new reference, so it
    // and the list itself are unreferenced below.
    GListModel *controllers = gtk_widget_observe_controllers(GTK_WIDGET(window));
    gboolean handled = FALSE;
    // Stops at the first capture-phase key controller that reports the key handled; controllers in
    // other phases are skipped.
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !handled; ++i) {
        auto *controller = static_cast<GtkEventController *>(g_list_model_get_item(controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_KEY(controller)
            && gtk_event_controller_get_propagation_phase(controller) == GTK_PHASE_CAPTURE)
            g_signal_emit_by_name(controller, "key-pressed", keyval, 0u, modifiers, &handled);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return handled;
}

// Fixture: a production-config app in kiosk mode with a fake web view controller. closeRequests
// counts what reaches the close callback.
struct KioskApp : ::testing::Test {
    VirtualClock clock;
    MemoryLogSink log;
    ProviderContainer container{{appConfigProvider.overrideWithValue(std::make_shared<const ProdConfig>()),
                                 connectivityMonitorProvider.overrideWithValue(std::make_shared<FakeConnectivityMonitor>())}};
    // Each page state gets a fresh record; no test here reads it.
    ZorviPosApp app{container, clock, log, [](_WebViewPageState &) {
                        return std::make_unique<FakeWebViewController>(std::make_shared<WebViewRecord>());
                    }};
    int closeRequests = 0;

    void SetUp() override
    {
        // The callback is set before show and enterKioskMode, so every close request from then on
        // is counted.
        app.setOnCloseRequest([this] { ++closeRequests; });
        app.show();
        app.enterKioskMode();
    }
    // Full screen as the window manager grants it, or (the test's display has no window manager)
    // by covering the screen.
    bool fullscreen() const
    {
        // Only monitor 0 is measured; its geometry is the screen the window must cover.
        GListModel *monitors = gdk_display_get_monitors(gtk_widget_get_display(GTK_WIDGET(app.window())));
        auto *monitor = static_cast<GdkMonitor *>(g_list_model_get_item(monitors, 0));
        GdkRectangle screen;
        gdk_monitor_get_geometry(monitor, &screen);
        g_object_unref(monitor);
        return gtk_window_is_fullscreen(app.window())
               || (gtk_widget_get_width(GTK_WIDGET(app.window())) == screen.width
                   && gtk_widget_get_height(GTK_WIDGET(app.window())) == screen.height);
    }
};

} // namespace

TEST(KioskKeys, SwallowsWhatWouldLeaveThePageAndPassesTyping)
{
    const auto ctrl = GDK_CONTROL_MASK, alt = GDK_ALT_MASK, shift = GDK_SHIFT_MASK;
    // The table covers three groups. The leave chord is upper-case K with Ctrl+Alt+Shift, or
    // lower-case k when Caps Lock adds its mask. The swallowed group is the zoom, history, reload,
    // full-screen and close shortcuts. Plain, editing and clipboard keys must pass. Ctrl+Alt+k
    // without Shift passes, so the chord needs all three modifiers.
    const struct {
        guint keyval;
        GdkModifierType modifiers;
        KioskKey expected;
    } cases[] = {
        {GDK_KEY_K, GdkModifierType(ctrl | alt | shift), KioskKey::leaveChord},
        {GDK_KEY_k, GdkModifierType(ctrl | alt | shift | GDK_LOCK_MASK), KioskKey::leaveChord},
        {GDK_KEY_k, GdkModifierType(ctrl | alt), KioskKey::passed},
        {GDK_KEY_plus, ctrl, KioskKey::swallowed},
        {GDK_KEY_minus, ctrl, KioskKey::swallowed},
        {GDK_KEY_0, ctrl, KioskKey::swallowed},
        {GDK_KEY_KP_Add, ctrl, KioskKey::swallowed},
        {GDK_KEY_Left, alt, KioskKey::swallowed},
        {GDK_KEY_Right, alt, KioskKey::swallowed},
        {GDK_KEY_Back, GdkModifierType(0), KioskKey::swallowed},
        {GDK_KEY_F5, GdkModifierType(0), KioskKey::swallowed},
        {GDK_KEY_R, GdkModifierType(ctrl | shift), KioskKey::swallowed},
        {GDK_KEY_F11, GdkModifierType(0), KioskKey::swallowed},
        {GDK_KEY_F4, alt, KioskKey::swallowed},
        {GDK_KEY_w, ctrl, KioskKey::swallowed},
        // Typing and editing in the web application's forms.
        {GDK_KEY_a, GdkModifierType(0), KioskKey::passed},
        {GDK_KEY_BackSpace, GdkModifierType(0), KioskKey::passed},
        {GDK_KEY_Left, GdkModifierType(0), KioskKey::passed},
        {GDK_KEY_c, ctrl, KioskKey::passed},
        {GDK_KEY_v, ctrl, KioskKey::passed},
        {GDK_KEY_plus, GdkModifierType(0), KioskKey::passed},
    };
    for (const auto &c : cases) {
        // The trace names the key and its modifier bits, e.g. "plus 4" for Ctrl+plus.
        SCOPED_TRACE(std::string(gdk_keyval_name(c.keyval)) + " " + std::to_string(c.modifiers));
        EXPECT_EQ(classifyKioskKey(c.keyval, c.modifiers), c.expected);
    }
}

TEST_F(KioskApp, FullScreenFramelessAndUnclosableUntilStaffLeaveWithTheChordAndConfirm)
{
    // Up to 5000 ms for full screen, which the window manager grants later than the request.
    ASSERT_TRUE(waitUntil([&] { return fullscreen(); }, 5000));
    EXPECT_FALSE(gtk_window_get_decorated(app.window()));
    // In kiosk mode a close request is held back, so the counter stays at zero.
    gtk_window_close(app.window());
    EXPECT_EQ(closeRequests, 0) << "a cashier cannot close the window";
    // Ctrl+plus is swallowed (handled is true), while a plain "a" goes on to the page (handled is
    // false).
    EXPECT_TRUE(pressKey(app.window(), GDK_KEY_plus, GDK_CONTROL_MASK));
    EXPECT_FALSE(pressKey(app.window(), GDK_KEY_a, GdkModifierType(0)));
    EXPECT_EQ(app.kioskMode()->confirmation(), nullptr);

    // The chord asks first; staying changes nothing.
    EXPECT_TRUE(pressKey(app.window(), GDK_KEY_K, GdkModifierType(GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SHIFT_MASK)));
    // The chord only opens a confirmation dialog, transient for the main window; kiosk mode stays
    // on until one of its buttons is pressed.
    ASSERT_NE(app.kioskMode()->confirmation(), nullptr);
    EXPECT_EQ(labelTexts(GTK_WIDGET(app.kioskMode()->confirmation())),
              QStringList({"Leave kiosk mode?", "The window gets its frame back and can be closed.", "Stay in kiosk mode",
                           "Leave kiosk mode"}));
    EXPECT_EQ(gtk_window_get_transient_for(app.kioskMode()->confirmation()), app.window());
    // Buttons are found by widget name. stayInKiosk closes the dialog and leaves the mode and full
    // screen as they were.
    click(findByName(GTK_WIDGET(app.kioskMode()->confirmation()), "stayInKiosk"));
    EXPECT_EQ(app.kioskMode()->confirmation(), nullptr);
    EXPECT_TRUE(app.kioskMode()->active());
    EXPECT_TRUE(fullscreen());

    pressKey(app.window(), GDK_KEY_K, GdkModifierType(GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SHIFT_MASK));
    ASSERT_NE(app.kioskMode()->confirmation(), nullptr);
    // leaveKiosk ends the mode: the dialog goes, the window leaves full screen and gets its frame
    // back, and exactly one kiosk line is logged.
    click(findByName(GTK_WIDGET(app.kioskMode()->confirmation()), "leaveKiosk"));
    EXPECT_EQ(app.kioskMode()->confirmation(), nullptr);
    EXPECT_FALSE(app.kioskMode()->active());
    // (Without a window manager the window keeps the size it has.)
    ASSERT_TRUE(waitUntil([&] { return !gtk_window_is_fullscreen(app.window()); }, 5000));
    EXPECT_TRUE(gtk_window_get_decorated(app.window()));
    EXPECT_EQ(log.lines().filter("kiosk").join('\n').toStdString(), "Zorvi POS: kiosk mode left at the staff's request");
    EXPECT_FALSE(pressKey(app.window(), GDK_KEY_plus, GDK_CONTROL_MASK)) << "shortcuts are the page's again";
    // Close requests now reach the callback, once for this one close.
    gtk_window_close(app.window());
    EXPECT_EQ(closeRequests, 1);
}

// The engine's own ways out: its context menu, and a zoom from a pinch or from the page.
TEST(KioskWebView, NoContextMenuAndTheZoomStaysAtOne)
{
    MemoryLogSink log;
    // A bare WebKitWebView in a window of its own, without the app, so only lockDownWebView and
    // KioskMode act on it.
    GtkWidget *window = gtk_window_new();
    GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, nullptr));
    gtk_window_set_child(GTK_WINDOW(window), view);
    lockDownWebView(WEBKIT_WEB_VIEW(view));
    {
        // The scope ends the KioskMode before the window is destroyed below.
        KioskMode kiosk(GTK_WINDOW(window), view, log);
        gtk_window_present(GTK_WINDOW(window));
        // While kiosk mode is on, a zoom of 1.5 is put back to 1.0 at once.
        webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(view), 1.5);
        EXPECT_EQ(webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view)), 1.0);
        gboolean handled = FALSE;
        WebKitContextMenu *menu = webkit_context_menu_new();
        // The context-menu signal is emitted by hand with no event. A true handled result means a
        // handler took it, so no menu opens.
        g_signal_emit_by_name(view, "context-menu", menu, nullptr, &handled);
        g_object_unref(menu);
        EXPECT_TRUE(handled);
        kiosk.leave();
        // After leave, the 1.5 zoom is kept, so the zoom reset belongs to kiosk mode and not to
        // the lockdown.
        webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(view), 1.5);
        EXPECT_EQ(webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view)), 1.5);
    }
    gtk_window_destroy(GTK_WINDOW(window));
}
