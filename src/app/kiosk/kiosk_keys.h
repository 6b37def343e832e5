#pragma once

#include <gdk/gdk.h>

namespace zorvi {

// What a key press means while the window is in kiosk mode.
enum class KioskKey {
    // Goes to the page as usual.
    passed,
    // A zoom, navigation, reload or window shortcut: swallowed before the page sees it.
    swallowed,
    // Ctrl+Alt+Shift+K: staff ask to leave kiosk mode.
    leaveChord,
};

KioskKey classifyKioskKey(guint keyval, GdkModifierType modifiers);

} // namespace zorvi
