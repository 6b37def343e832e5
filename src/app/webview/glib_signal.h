#pragma once

#include <glib-object.h>

namespace zorvi {

// Connects a function without captures (a lambda, so the handler reads where it is connected) to
// a GObject signal; `data` comes as its last argument. The signature must be the signal's.
template<typename Callback>
gulong connectSignal(gpointer instance, const char *signal, Callback callback, gpointer data)
{
    return g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(+callback), data, nullptr, GConnectFlags(0));
}

} // namespace zorvi
