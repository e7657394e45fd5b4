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
    F(gtk_, window_present, void, (adw_types::GtkWindow*))                                         \
    F(gtk_, window_is_active, gboolean, (adw_types::GtkWindow*))                                   \
    F(gtk_, window_get_focus, adw_types::GtkWidget*, (adw_types::GtkWindow*))

// Newer than some GTK 4 the box is built with: functions that may be
// missing, each used where it resolved. disable_portals came with 4.18,
// accessible_update_platform_state with 4.10.
#define VESK7_GTK4_OPTIONAL_FUNCTIONS(F)                                                           \
    F(gtk_, disable_portals, void, (void))                                                         \
    F(gtk_, accessible_update_platform_state, void,                                                \
        (adw_types::GtkAccessible*, adw_types::GtkAccessiblePlatformState))

// The values of GTK's GtkAccessiblePlatformState that the box names.
namespace adw_values {
constexpr int platform_state_focused = 1;
constexpr int platform_state_active = 2;
} // namespace adw_values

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
