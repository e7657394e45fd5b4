// The GTK 4 and libadwaita functions the GNOME box calls, typed by hand: the
// box is built without their headers, so that a package built where
// libadwaita is old still uses a newer one where it is installed.
//
// Each function is listed once, F(prefix, name, return type, parameters),
// typed from the toolkits' documented signatures; the types in adw_types are
// opaque in the box, as only pointers to them pass through. A test target
// (tests/headers) builds these lists against the toolkits' own headers, so a
// result or parameter typed otherwise there fails the build.
#pragma once

// libgtk-4
#define VESK7_GTK4_FUNCTIONS(F)                                                                    \
    F(gtk_, init_check, gboolean, (void))                                                          \
    F(gtk_, disable_setlocale, void, (void))                                                       \
    F(gtk_, get_minor_version, guint, (void))                                                      \
    F(gtk_, window_set_default_icon_name, void, (const char*))                                     \
    F(gtk_, window_set_title, void, (adw_types::GtkWindow*, const char*))                          \
    F(gtk_, window_set_modal, void, (adw_types::GtkWindow*, gboolean))                             \
    F(gtk_, window_present, void, (adw_types::GtkWindow*))

// GTK 4.18 on: a function that may be missing, used where it resolved.
#define VESK7_GTK4_OPTIONAL_FUNCTIONS(F) F(gtk_, disable_portals, void, (void))

// libadwaita-1. Its message dialog, a dialog window of its own, is what
// Orca reads whole (caption, text, button) on GNOME 48; a parentless
// AdwAlertDialog sits in a plain frame there, and Orca says only its caption.
#define VESK7_ADW_FUNCTIONS(F)                                                                     \
    F(adw_, init, void, (void))                                                                    \
    F(adw_, message_dialog_new, adw_types::GtkWidget*,                                             \
        (adw_types::GtkWindow*, const char*, const char*))                                         \
    F(adw_, message_dialog_add_response, void,                                                     \
        (adw_types::AdwMessageDialog*, const char*, const char*))                                  \
    F(adw_, message_dialog_set_default_response, void,                                             \
        (adw_types::AdwMessageDialog*, const char*))                                               \
    F(adw_, message_dialog_set_close_response, void, (adw_types::AdwMessageDialog*, const char*))
