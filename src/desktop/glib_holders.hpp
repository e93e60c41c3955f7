#pragma once

// Small owners and helpers for GLib, GTK and WebKit objects: each owner gives its reference
// back when it goes out of scope, and signal handlers connect without C casts.

#include <memory>
#include <string>

#include <glib-object.h>

namespace lyrnox::desktop {

// Calls `Release` on the pointer: g_object_unref, g_free, g_bytes_unref and the like.
template <auto Release>
struct ReleaseWith {
    template <class T>
    void operator()(T* object) const {
        Release(object);
    }
};

// Owns one reference (or the allocation) of a GLib object and gives it back with `Release`.
template <class T, auto Release>
using Owned = std::unique_ptr<T, ReleaseWith<Release>>;

// Owns one reference of a GObject.
template <class T>
using GObjectPtr = Owned<T, g_object_unref>;

// Owns a string allocated by GLib.
using GCharPtr = Owned<gchar, g_free>;

// The text of a string allocated by GLib, which is freed; "" for null.
inline std::string take_gstring(gchar* text) {
    GCharPtr owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

// A GLib object pointer as its type, where the C API hands out the untyped pointer.
template <class T>
T* as(gpointer object) {
    return static_cast<T*>(object);
}

// g_signal_connect without its C casts.
template <class Callback>
gulong connect(gpointer instance, const char* signal, Callback* callback, gpointer data) {
    return g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(callback), data,
                                 nullptr, G_CONNECT_DEFAULT);
}

// Byte storage handed to GLib without a copy: the container moves to the heap and is
// deleted when the last reference to the GBytes goes.
template <class Container>
Owned<GBytes, g_bytes_unref> bytes_taking(Container&& content) {
    using Held = std::remove_cvref_t<Container>;
    auto* held = new Held(std::forward<Container>(content));
    return Owned<GBytes, g_bytes_unref>(g_bytes_new_with_free_func(
        held->data(), held->size(), [](gpointer data) { delete as<Held>(data); }, held));
}

}  // namespace lyrnox::desktop
