// libadwaita and GTK 4 as the libadwaita backend uses them: opened with
// dlopen when the first box is due, never linked, and built without their
// headers, so that a package built where libadwaita is old still uses it
// where a newer one is installed.
//
// Each function is listed once, F(prefix, name, return type, parameters),
// typed from the toolkits' documented signatures; the types are opaque, as
// only pointers to them pass through. GLib, GObject and GIO come from the
// shared lists, typed from GLib's own headers.
#pragma once

#include "glib_library.hpp"

namespace adw_types {
struct GtkWidget;
struct GtkWindow;
struct AdwMessageDialog;
} // namespace adw_types

// libgtk-4
#define VESK7_GTK4_FUNCTIONS(F)                                                                    \
    F(gtk_, init_check, gboolean, (void))                                                          \
    F(gtk_, disable_setlocale, void, (void))                                                       \
    F(gtk_, get_minor_version, guint, (void))                                                      \
    F(gtk_, window_set_default_icon_name, void, (const char*))                                     \
    F(gtk_, window_set_title, void, (adw_types::GtkWindow*, const char*))                          \
    F(gtk_, window_set_modal, void, (adw_types::GtkWindow*, gboolean))                             \
    F(gtk_, window_present, void, (adw_types::GtkWindow*))

// GTK 4.18 on (or so): a function that may be missing, used where it resolved.
#define VESK7_GTK4_OPTIONAL_FUNCTIONS(F) F(gtk_, disable_portals, void, (void))

// libadwaita-1. Its message dialog, a dialog window of its own, is what
// Orca reads whole (caption, text, button) on GNOME 48; a
// parentless AdwAlertDialog sits in a plain frame there, and Orca says only
// its caption. adw_alert_dialog_new is not called: it marks libadwaita 1.5
// on, whose GTK is new enough for Orca to read the message dialog at all
// (1.2 with GTK 4.8 is read as nothing, with two buttons named "_OK OK").
#define VESK7_ADW_FUNCTIONS(F)                                                                     \
    F(adw_, init, void, (void))                                                                    \
    F(adw_, alert_dialog_new, void*, (const char*, const char*))                                   \
    F(adw_, message_dialog_new, adw_types::GtkWidget*,                                             \
        (adw_types::GtkWindow*, const char*, const char*))                                         \
    F(adw_, message_dialog_add_response, void,                                                     \
        (adw_types::AdwMessageDialog*, const char*, const char*))                                  \
    F(adw_, message_dialog_set_default_response, void,                                             \
        (adw_types::AdwMessageDialog*, const char*))                                               \
    F(adw_, message_dialog_set_close_response, void, (adw_types::AdwMessageDialog*, const char*))

struct adw_api {
#define VESK7_MEMBER(prefix, name) decltype(&prefix##name) name;
    VESK7_GLIB_FUNCTIONS(VESK7_MEMBER)
    VESK7_GOBJECT_FUNCTIONS(VESK7_MEMBER)
    VESK7_GIO_FUNCTIONS(VESK7_MEMBER)
#undef VESK7_MEMBER
#define VESK7_MEMBER(prefix, name, result, parameters) result(*name) parameters;
    VESK7_GTK4_FUNCTIONS(VESK7_MEMBER)
    VESK7_GTK4_OPTIONAL_FUNCTIONS(VESK7_MEMBER)
    VESK7_ADW_FUNCTIONS(VESK7_MEMBER)
#undef VESK7_MEMBER
};

// Opens libadwaita, and through it GTK 4, GLib and GIO, the first time it is
// called, and resolves every function listed above; true only if all but the
// optional ones resolved. An optional function that did not resolve is null.
bool load_adw();

// The functions, once load_adw() has returned true: the one way to reach them.
const adw_api& adw();
