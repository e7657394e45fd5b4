// The GTK library as the GTK backend uses it: opened with dlopen when the
// first box is due, never linked, so that the banner never waits for it and
// vesk7 runs where GTK is not installed.
//
// Every function the backend calls is listed once, below, in the list of
// the library that defines it: F(prefix, name) gives the table's member
// `name`, typed from the header's declaration of prefix##name, and the
// symbol that is looked up. A new call is one more line here.
#pragma once

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "glib_library.hpp"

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
    F(gtk_, widget_get_accessible)                                                                 \
    F(gtk_, window_is_active)                                                                      \
    F(gtk_, window_get_focus)                                                                      \
    F(gtk_, widget_destroy)                                                                        \
    F(gtk_, events_pending)                                                                        \
    F(gtk_, main_iteration)                                                                        \
    F(gtk_, settings_get_default)                                                                  \
    F(gtk_, settings_get_type)                                                                     \
    F(gtk_, widget_realize)                                                                        \
    F(gtk_, widget_get_window)                                                                     \
    F(gtk_, window_get_position)                                                                   \
    F(gtk_, window_get_size)                                                                       \
    F(gtk_, window_move)                                                                           \
    F(gtk_, window_set_gravity)

// libgdk-3
#define VESK7_GDK_FUNCTIONS(F)                                                                     \
    F(gdk_, display_get_default)                                                                   \
    F(gdk_, window_get_screen)                                                                     \
    F(gdk_, window_set_geometry_hints)                                                             \
    F(gdk_, screen_get_root_window)                                                                \
    F(gdk_, property_get)                                                                          \
    F(gdk_, atom_intern_static_string)

// The window system's own, for the frame: each backend's group is used
// only where all of it resolved (the display is of that kind), and GTK works
// without either. gdk_wayland_display_prefers_ssd came with GTK 3.24.23 or so.
#define VESK7_GDK_WAYLAND_FUNCTIONS(F)                                                             \
    F(gdk_, wayland_display_get_type)                                                              \
    F(gdk_, wayland_display_prefers_ssd)

// libgdk-3's X11 backend, and libX11 for the one message GDK has no call for.
#define VESK7_GDK_X11_FUNCTIONS(F)                                                                 \
    F(gdk_, x11_display_get_type)                                                                  \
    F(gdk_, x11_display_get_xdisplay)                                                              \
    F(gdk_, x11_get_xatom_by_name_for_display)                                                     \
    F(gdk_, x11_screen_supports_net_wm_hint)                                                       \
    F(gdk_, x11_window_get_xid)                                                                    \
    F(X, SendEvent)                                                                                \
    F(X, Flush)

#define VESK7_GTK_LIBRARY(F)                                                                       \
    VESK7_GTK_FUNCTIONS(F)                                                                         \
    VESK7_GDK_FUNCTIONS(F)                                                                         \
    VESK7_GLIB_FUNCTIONS(F)                                                                        \
    VESK7_GOBJECT_FUNCTIONS(F)                                                                     \
    VESK7_GIO_FUNCTIONS(F)

struct gtk_api {
#define VESK7_MEMBER(prefix, name) decltype(&prefix##name) name;
    VESK7_GTK_LIBRARY(VESK7_MEMBER)
    VESK7_GDK_WAYLAND_FUNCTIONS(VESK7_MEMBER)
    VESK7_GDK_X11_FUNCTIONS(VESK7_MEMBER)
#undef VESK7_MEMBER
    bool wayland = false; // every Wayland function resolved
    bool x11 = false; // every X11 function resolved
};

// Opens GTK and resolves every function listed above, the first time it is
// called; true only if all of them resolved, or none is used. The window
// systems' groups are optional: `wayland` and `x11` say which resolved.
bool load_gtk();

// The functions, once load_gtk() has returned true: the one way to reach them.
const gtk_api& gtk();

// Runs GLib's main loop, GTK's too once it is up, until done() holds or
// `ms` milliseconds have passed: the backend's one way of waiting for an
// answer.
template <typename Done>
void run_until(Done done, guint ms)
{
    bool expired = false;
    const guint timer = gtk().timeout_add(
        ms,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return gboolean{G_SOURCE_REMOVE};
        },
        &expired);
    while (!done() && !expired)
        gtk().main_context_iteration(nullptr, TRUE);
    if (!expired)
        gtk().source_remove(timer);
}
