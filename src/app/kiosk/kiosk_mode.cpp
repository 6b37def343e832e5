/*
 * Turns the given window into a full-screen kiosk without a frame. It installs capture-phase
 * controllers on the window that swallow shortcut keys, Ctrl with the wheel, and the mouse's back
 * and forward buttons, and it puts any page zoom back to 1.0. Every handler checks m_active, so
 * after leave() they all let events through; they stay attached until the destructor removes them.
 * ZorviPosApp refuses to close the window while active() is true. askToLeave opens a modal
 * confirmation whose buttons call closeConfirmation or leave.
 */
#include "app/kiosk/kiosk_mode.h"

#include "app/kiosk/kiosk_keys.h"
#include "app/webview/glib_signal.h"

#include <QString>

#include <webkit/webkit.h>

namespace zorvi {

namespace {

constexpr const char *kQuestion = "Leave kiosk mode?";
constexpr const char *kExplanation = "The window gets its frame back and can be closed.";
// The mouse's back and forward buttons.
constexpr guint kBrowserButtons[] = {8, 9};

} // namespace

KioskMode::KioskMode(GtkWindow *window, GtkWidget *webView, LogSink &log)
    : m_window(window), m_webView(webView), m_log(log)
{
    // Without a frame the window shows no close button.
    gtk_window_set_decorated(m_window, FALSE);
    // Saved before the screen size overwrites it, so that leave() can restore it.
    gtk_window_get_default_size(m_window, &m_normalWidth, &m_normalHeight);
    // A session with no window manager (a bare X server on the counter PC) ignores the request
    // for full screen; there the window covers the screen by its size.
    if (const GdkRectangle screen = screenArea(); screen.width > 0)
        gtk_window_set_default_size(m_window, screen.width, screen.height);
    gtk_window_fullscreen(m_window);

    // Captured at the window, before the web view sees them.
    GtkEventController *keys = gtk_event_controller_key_new();
    connectSignal(keys, "key-pressed", &KioskMode::onKeyPressed, this);
    addController(keys);
    GtkEventController *scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    connectSignal(scroll, "scroll", &KioskMode::onScroll, this);
    addController(scroll);
    // Claiming a press of button 8 or 9 keeps it from reaching the web view as back or forward.
    for (guint button : kBrowserButtons) {
        GtkGesture *click = gtk_gesture_click_new();
        gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), button);
        connectSignal(click, "pressed", +[](GtkGestureClick *gesture, int, double, double, KioskMode *self) {
            if (self->m_active)
                gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
        }, this);
        addController(GTK_EVENT_CONTROLLER(click));
    }
    // Pinch gestures on a touch screen zoom inside the engine: the zoom goes back at once.
    if (m_webView && WEBKIT_IS_WEB_VIEW(m_webView))
        connectSignal(m_webView, "notify::zoom-level", &KioskMode::onZoomChanged, this);
}

KioskMode::~KioskMode()
{
    closeConfirmation();
    if (m_webView)
        g_signal_handlers_disconnect_by_data(m_webView, this);
    // Once added, the controllers belong to the window; after they are removed here, the stored
    // pointers are not used again.
    for (GtkEventController *controller : m_controllers)
        gtk_widget_remove_controller(GTK_WIDGET(m_window), controller);
}

GdkRectangle KioskMode::screenArea() const
{
    GdkRectangle area{0, 0, 0, 0};
    GListModel *monitors = gdk_display_get_monitors(gtk_widget_get_display(GTK_WIDGET(m_window)));
    // A display with no monitor leaves the area at zero size, which the constructor takes as
    // unknown.
    if (g_list_model_get_n_items(monitors) > 0) {
        auto *monitor = static_cast<GdkMonitor *>(g_list_model_get_item(monitors, 0));
        gdk_monitor_get_geometry(monitor, &area);
        // g_list_model_get_item returns a new reference, so it is released here once the geometry
        // is read.
        g_object_unref(monitor);
    }
    return area;
}

void KioskMode::addController(GtkEventController *controller)
{
    // Capture phase runs these handlers on the window before the web view, which is a descendant,
    // sees the event.
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    gtk_widget_add_controller(GTK_WIDGET(m_window), controller);
    m_controllers.push_back(controller);
}

GtkWindow *KioskMode::confirmation() const
{
    return m_confirmation ? GTK_WINDOW(m_confirmation.get()) : nullptr;
}

gboolean KioskMode::onKeyPressed(GtkEventControllerKey *, guint keyval, guint, GdkModifierType state, KioskMode *self)
{
    if (!self->m_active)
        return FALSE;
    switch (classifyKioskKey(keyval, state)) {
    case KioskKey::leaveChord:
        self->askToLeave();
        // TRUE stops the event, so the page never sees the chord or a swallowed shortcut.
        return TRUE;
    case KioskKey::swallowed:
        return TRUE;
    case KioskKey::passed:
        break;
    }
    return FALSE;
}

gboolean KioskMode::onScroll(GtkEventControllerScroll *controller, double, double, KioskMode *self)
{
    const GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
    // Ctrl with the wheel zooms; the wheel alone scrolls the page.
    return self->m_active && (state & GDK_CONTROL_MASK);
}

void KioskMode::onZoomChanged(GObject *view, GParamSpec *, KioskMode *self)
{
    // Setting the level back emits the notification again, but the level then reads 1.0, so it
    // stops there.
    if (self->m_active && webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view)) != 1.0)
        webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(view), 1.0);
}

void KioskMode::askToLeave()
{
    // Only one confirmation is open at a time, and none once kiosk mode has been left.
    if (!m_active || m_confirmation)
        return;
    m_confirmation = ObjectRef<GtkWidget>::sink(gtk_window_new());
    GtkWindow *dialog = GTK_WINDOW(m_confirmation.get());
    gtk_widget_set_name(m_confirmation, "leaveKioskConfirmation");
    gtk_window_set_title(dialog, kQuestion);
    gtk_window_set_transient_for(dialog, m_window);
    gtk_window_set_modal(dialog, TRUE);
    gtk_window_set_resizable(dialog, FALSE);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_top(box, 24);
    gtk_widget_set_margin_bottom(box, 24);
    gtk_widget_set_margin_start(box, 24);
    gtk_widget_set_margin_end(box, 24);
    GtkWidget *question = gtk_label_new(kQuestion);
    gtk_widget_add_css_class(question, "title-2");
    gtk_box_append(GTK_BOX(box), question);
    gtk_box_append(GTK_BOX(box), gtk_label_new(kExplanation));
    GtkWidget *buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    GtkWidget *stay = gtk_button_new_with_label("Stay in kiosk mode");
    gtk_widget_set_name(stay, "stayInKiosk");
    GtkWidget *leave = gtk_button_new_with_label("Leave kiosk mode");
    gtk_widget_set_name(leave, "leaveKiosk");
    gtk_box_append(GTK_BOX(buttons), stay);
    gtk_box_append(GTK_BOX(buttons), leave);
    gtk_box_append(GTK_BOX(box), buttons);
    gtk_window_set_child(dialog, box);
    // Staying is what a chord pressed by accident should lead to.
    gtk_window_set_default_widget(dialog, stay);
    gtk_widget_grab_focus(stay);

    connectSignal(stay, "clicked", +[](GtkButton *, KioskMode *self) { self->closeConfirmation(); }, this);
    connectSignal(leave, "clicked", +[](GtkButton *, KioskMode *self) { self->leave(); }, this);
    connectSignal(dialog, "close-request", +[](GtkWindow *, KioskMode *self) -> gboolean {
        self->closeConfirmation();
        return TRUE;
    }, this);
    gtk_window_present(dialog);
}

void KioskMode::closeConfirmation()
{
    if (!m_confirmation)
        return;
    // The member is cleared before the dialog is destroyed, so a call made during destruction
    // finds nothing and returns.
    const ObjectRef<GtkWidget> dialog = std::move(m_confirmation);
    m_confirmation = {};
    // Handlers are disconnected first so that no button or close callback reaches this object
    // while the dialog is destroyed.
    g_signal_handlers_disconnect_by_data(dialog.get(), this);
    gtk_window_destroy(GTK_WINDOW(dialog.get()));
}

void KioskMode::leave()
{
    closeConfirmation();
    if (!m_active)
        return;
    // From here on, every controller and the zoom handler pass events on, and the window may be
    // closed.
    m_active = false;
    gtk_window_unfullscreen(m_window);
    gtk_window_set_decorated(m_window, TRUE);
    gtk_window_set_default_size(m_window, m_normalWidth, m_normalHeight);
    m_log.write(QString::fromLatin1(kLeftLine));
}

} // namespace zorvi
