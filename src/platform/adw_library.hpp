// libadwaita and GTK 4 as the libadwaita backend uses them: opened with
// dlopen when the first box is due, never linked, and built without their
// headers, so that a package built where libadwaita is old (no
// AdwAlertDialog) uses AdwAlertDialog where a newer one is installed.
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
struct GtkRoot;
struct AdwDialog;
struct AdwAlertDialog;
} // namespace adw_types

// libgtk-4
#define VESK7_GTK4_FUNCTIONS(F)                                                                    \
    F(gtk_, init_check, gboolean, (void))                                                          \
    F(gtk_, disable_setlocale, void, (void))                                                       \
    F(gtk_, get_minor_version, guint, (void))                                                      \
    F(gtk_, window_set_default_icon_name, void, (const char*))                                     \
    F(gtk_, window_set_modal, void, (adw_types::GtkWindow*, gboolean))                             \
    F(gtk_, widget_get_root, adw_types::GtkRoot*, (adw_types::GtkWidget*))

// GTK 4.18 on (or so): a function that may be missing, used where it resolved.
#define VESK7_GTK4_OPTIONAL_FUNCTIONS(F) F(gtk_, disable_portals, void, (void))

// libadwaita-1, 1.5 on: AdwAlertDialog. Older releases have only
// AdwMessageDialog, which on their GTK (4.8 in Debian 12) Orca does not read
// and AT-SPI shows with two buttons named "_OK OK": there the GTK 3 box stays,
// so a libadwaita without these is not used.
#define VESK7_ADW_FUNCTIONS(F)                                                                     \
    F(adw_, init, void, (void))                                                                    \
    F(adw_, alert_dialog_new, adw_types::AdwDialog*, (const char*, const char*))                   \
    F(adw_, alert_dialog_add_response, void,                                                       \
        (adw_types::AdwAlertDialog*, const char*, const char*))                                    \
    F(adw_, alert_dialog_set_default_response, void, (adw_types::AdwAlertDialog*, const char*))    \
    F(adw_, alert_dialog_set_close_response, void, (adw_types::AdwAlertDialog*, const char*))      \
    F(adw_, dialog_set_title, void, (adw_types::AdwDialog*, const char*))                          \
    F(adw_, dialog_present, void, (adw_types::AdwDialog*, adw_types::GtkWidget*))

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
