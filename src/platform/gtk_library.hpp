// The GTK library as the GTK backend uses it: opened with dlopen when the
// first box is due, never linked, so that the banner never waits for it and
// vesk7 runs where GTK is not installed.
//
// Every function the backend calls is listed once, below, in the list of
// the library that defines it: F(prefix, name) gives the table's member
// `name`, typed from the header's declaration of prefix##name, and the
// symbol that is looked up. A new call is one more line here.
#pragma once

#include <gtk/gtk.h>

// libgtk-3
#define VESK7_GTK_FUNCTIONS(F)                                                                     \
    F(gtk_, init_check)                                                                            \
    F(gtk_, disable_setlocale)                                                                     \
    F(gtk_, message_dialog_new)                                                                    \
    F(gtk_, dialog_add_button)                                                                     \
    F(gtk_, dialog_run)                                                                            \
    F(gtk_, window_set_title)                                                                      \
    F(gtk_, window_set_icon_name)                                                                  \
    F(gtk_, window_set_position)                                                                   \
    F(gtk_, window_set_default_size)                                                               \
    F(gtk_, widget_grab_focus)                                                                     \
    F(gtk_, widget_destroy)                                                                        \
    F(gtk_, events_pending)                                                                        \
    F(gtk_, main_iteration)                                                                        \
    F(gtk_, settings_get_default)

// libglib-2.0
#define VESK7_GLIB_FUNCTIONS(F)                                                                    \
    F(g_, log_set_handler)                                                                         \
    F(g_, log_default_handler)                                                                     \
    F(g_, set_prgname)                                                                             \
    F(g_, dgettext)                                                                                \
    F(g_, error_matches)                                                                           \
    F(g_, error_free)                                                                              \
    F(g_, timeout_add)                                                                             \
    F(g_, source_remove)                                                                           \
    F(g_, variant_new)                                                                             \
    F(g_, variant_get)                                                                             \
    F(g_, variant_get_variant)                                                                     \
    F(g_, variant_is_of_type)                                                                      \
    F(g_, variant_get_uint32)                                                                      \
    F(g_, variant_unref)

// libgobject-2.0
#define VESK7_GOBJECT_FUNCTIONS(F)                                                                 \
    F(g_, object_set)                                                                              \
    F(g_, object_unref)

// libgio-2.0
#define VESK7_GIO_FUNCTIONS(F)                                                                     \
    F(g_, io_error_quark)                                                                          \
    F(g_, dbus_error_quark)                                                                        \
    F(g_, cancellable_new)                                                                         \
    F(g_, cancellable_cancel)                                                                      \
    F(g_, bus_get_sync)                                                                            \
    F(g_, dbus_connection_call)                                                                    \
    F(g_, dbus_connection_call_finish)                                                             \
    F(g_, dbus_connection_signal_subscribe)                                                        \
    F(g_, dbus_connection_signal_unsubscribe)

#define VESK7_GTK_LIBRARY(F)                                                                       \
    VESK7_GTK_FUNCTIONS(F)                                                                         \
    VESK7_GLIB_FUNCTIONS(F)                                                                        \
    VESK7_GOBJECT_FUNCTIONS(F)                                                                     \
    VESK7_GIO_FUNCTIONS(F)

struct gtk_api {
#define VESK7_MEMBER(prefix, name) decltype(&prefix##name) name;
    VESK7_GTK_LIBRARY(VESK7_MEMBER)
#undef VESK7_MEMBER
};

// Opens GTK and resolves every function listed above, the first time it is
// called; true only if all of them resolved, or none is used.
bool load_gtk();

// The functions, once load_gtk() has returned true: the one way to reach them.
const gtk_api& gtk();
