/*
 * Sorts a key press in kiosk mode into passed, swallowed or the leave chord, using only the key
 * value and the held modifiers.
 */
#include "app/kiosk/kiosk_keys.h"

#include <initializer_list>

namespace zorvi {

namespace {

constexpr auto kChordModifiers = GdkModifierType(GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SHIFT_MASK);

bool oneOf(guint keyval, std::initializer_list<guint> keys)
{
    for (guint key : keys)
        if (key == keyval)
            return true;
    return false;
}

} // namespace

KioskKey classifyKioskKey(guint keyval, GdkModifierType modifiers)
{
    // Caps Lock and Num Lock must not change what a key means.
    const auto held = GdkModifierType(modifiers & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK));
    // Lowering the key makes Shift+K, which arrives as K, match GDK_KEY_k.
    const guint key = gdk_keyval_to_lower(keyval);
    // The match is exact: with Super also held, Ctrl+Alt+Shift+K is not the chord, and as Ctrl
    // with k it falls through and passes.
    if (held == kChordModifiers && key == GDK_KEY_k)
        return KioskKey::leaveChord;
    // Keyboards' own browser and zoom keys, function keys of browsers (reload, full screen, caret browsing).
    if (oneOf(key, {GDK_KEY_Back, GDK_KEY_Forward, GDK_KEY_Reload, GDK_KEY_Refresh, GDK_KEY_HomePage, GDK_KEY_ZoomIn,
                    GDK_KEY_ZoomOut, GDK_KEY_Stop, GDK_KEY_F5, GDK_KEY_F7, GDK_KEY_F11, GDK_KEY_F12}))
        return KioskKey::swallowed;
    // These keys are swallowed whatever else is held; Alt+Left, for example, is blocked even with
    // Shift.
    if (held & GDK_ALT_MASK && oneOf(key, {GDK_KEY_Left, GDK_KEY_Right, GDK_KEY_Home, GDK_KEY_KP_Left, GDK_KEY_KP_Right,
                                           GDK_KEY_F4}))
        return KioskKey::swallowed;
    // Any set of modifiers that contains Ctrl counts, so Ctrl+Shift+plus is swallowed as well.
    if (held & GDK_CONTROL_MASK
        && oneOf(key, {GDK_KEY_plus, GDK_KEY_equal, GDK_KEY_minus, GDK_KEY_0, GDK_KEY_KP_Add, GDK_KEY_KP_Subtract,
                       GDK_KEY_KP_0, GDK_KEY_r, GDK_KEY_bracketleft, GDK_KEY_bracketright, GDK_KEY_w, GDK_KEY_q,
                       GDK_KEY_p, GDK_KEY_s, GDK_KEY_o}))
        return KioskKey::swallowed;
    return KioskKey::passed;
}

} // namespace zorvi
