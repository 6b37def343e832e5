#pragma once

#include "app/widgets/object_ref.h"
#include "core/log/log_sink.h"

#include <gtk/gtk.h>

namespace zorvi {

// Kiosk mode of the shell's window: full screen without a frame, no way to close the window, and
// no zoom, navigation or reload by keyboard, mouse buttons or gestures, so a cashier cannot leave
// the web application by accident. The engine's context menu and file drops are off in every mode.
// Staff leave it on purpose with the chord Ctrl+Alt+Shift+K and a confirmation; the window then
// gets its frame back and closes as usual.
class KioskMode final
{
public:
    static constexpr const char *kLeftLine = "Zorvi POS: kiosk mode left at the staff's request";

    // `webView` is the page's web view widget, or null while there is none.
    KioskMode(GtkWindow *window, GtkWidget *webView, LogSink &log);
    ~KioskMode();
    KioskMode(const KioskMode &) = delete;
    KioskMode &operator=(const KioskMode &) = delete;

    bool active() const { return m_active; }
    // The open confirmation, if any.
    GtkWindow *confirmation() const;
    void askToLeave();
    void leave();

private:
    static gboolean onKeyPressed(GtkEventControllerKey *, guint keyval, guint, GdkModifierType state, KioskMode *self);
    static gboolean onScroll(GtkEventControllerScroll *controller, double, double, KioskMode *self);
    static void onZoomChanged(GObject *view, GParamSpec *, KioskMode *self);
    void closeConfirmation();
    GdkRectangle screenArea() const;
    void addController(GtkEventController *controller);

    GtkWindow *m_window;
    GtkWidget *m_webView;
    LogSink &m_log;
    bool m_active = true;
    int m_normalWidth = 0;
    int m_normalHeight = 0;
    ObjectRef<GtkWidget> m_confirmation;
    std::vector<GtkEventController *> m_controllers;
};

} // namespace zorvi
