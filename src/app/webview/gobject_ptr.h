#pragma once

#include <glib-object.h>

#include <memory>

namespace zorvi {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// Owns one reference to a GObject.
template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Connects a function without captures to a GObject signal; `data` is passed as its last argument.
template<typename Callback>
gulong connectSignal(gpointer instance, const char *signal, Callback callback, gpointer data)
{
    return g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(+callback), data, nullptr, GConnectFlags(0));
}

} // namespace zorvi
