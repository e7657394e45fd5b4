// The GLib, GObject and GIO functions both toolkit backends call, listed once
// here in the list of the library that defines it, and typed from GLib's own
// headers (GLib's are the same under GTK 3 and GTK 4). Each backend expands
// these lists into its own table, resolved through its toolkit's handle
// with resolve() below.
#pragma once

#include <gio/gio.h>

#include <dlfcn.h>

// libglib-2.0
#define VESK7_GLIB_FUNCTIONS(F)                                                                    \
    F(g_, log_set_writer_func)                                                                     \
    F(g_, log_writer_default)                                                                      \
    F(g_, set_prgname)                                                                             \
    F(g_, dgettext)                                                                                \
    F(g_, error_matches)                                                                           \
    F(g_, error_free)                                                                              \
    F(g_, timeout_add)                                                                             \
    F(g_, idle_add_full)                                                                           \
    F(g_, source_remove)                                                                           \
    F(g_, variant_new)                                                                             \
    F(g_, variant_get)                                                                             \
    F(g_, variant_get_variant)                                                                     \
    F(g_, variant_is_of_type)                                                                      \
    F(g_, variant_get_uint32)                                                                      \
    F(g_, variant_get_child_value)                                                                 \
    F(g_, variant_n_children)                                                                      \
    F(g_, variant_unref)                                                                           \
    F(g_, main_context_iteration)                                                                  \
    F(g_, main_context_pending)                                                                    \
    F(g_, free)

// libgobject-2.0
#define VESK7_GOBJECT_FUNCTIONS(F)                                                                 \
    F(g_, object_set)                                                                              \
    F(g_, object_get)                                                                              \
    F(g_, object_ref)                                                                              \
    F(g_, object_unref)                                                                            \
    F(g_, signal_connect_data)                                                                     \
    F(g_, signal_emit_by_name)                                                                     \
    F(g_, object_class_find_property)                                                              \
    F(g_, type_class_ref)                                                                          \
    F(g_, type_check_instance_is_a)

// libgio-2.0
#define VESK7_GIO_FUNCTIONS(F)                                                                     \
    F(g_, io_error_quark)                                                                          \
    F(g_, dbus_error_quark)                                                                        \
    F(g_, cancellable_new)                                                                         \
    F(g_, cancellable_cancel)                                                                      \
    F(g_, bus_get)                                                                                 \
    F(g_, bus_get_finish)                                                                          \
    F(g_, bus_get_sync)                                                                            \
    F(g_, dbus_connection_new_for_address)                                                         \
    F(g_, dbus_connection_new_for_address_finish)                                                  \
    F(g_, dbus_connection_call)                                                                    \
    F(g_, dbus_connection_call_finish)                                                             \
    F(g_, dbus_connection_call_sync)                                                               \
    F(g_, dbus_connection_signal_subscribe)                                                        \
    F(g_, dbus_connection_signal_unsubscribe)

// GLib's type strings, as its G_VARIANT_TYPE gives them without a debug
// check, which is a call into GLib: vesk7 does not link it.
inline const GVariantType* variant_type(const char* text)
{
    return reinterpret_cast<const GVariantType*>(text);
}

// Fills one member of a backend's table from the library's handle: true if
// the symbol is there.
template <typename F>
bool resolve(void* library, F& function, const char* name)
{
    // F is deduced from the table member, whose type is the header's declaration of the function,
    // so the cast gives dlsym's untyped address that signature. Nothing compares it with the
    // loaded library: the name and the member must belong together, which the lists ensure by
    // making both from one entry. F(g_, free), for example, becomes resolve(library, table.free,
    // "g_free"). The member is overwritten in either case, with null where neither the library nor
    // its dependencies define the symbol.
    function = reinterpret_cast<F>(dlsym(library, name));
    // A missing symbol is reported here but leaves its null in the table, so a member may be
    // called only after its group's result has been checked. In open_and_resolve() this call
    // stands to the left of &&, so one missing symbol does not keep the later ones from being
    // looked up. If only gdk_wayland_display_prefers_ssd is missing, wayland_display_get_type is
    // still filled, table.wayland becomes false, and load_gtk() can still return true;
    // take_the_compositors_title_bar() therefore tests that flag before it calls either one. A
    // null in a required list makes load_gtk() return false instead.
    return function != nullptr;
}
