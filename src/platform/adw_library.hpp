// libadwaita and GTK 4 as the libadwaita backend uses them: opened with
// dlopen when the first box is due, never linked, and built without their
// headers (adw_functions.hpp lists what is called). GLib, GObject and GIO
// come from the shared lists, typed from GLib's own headers.
#pragma once

#include "adw_functions.hpp"
#include "glib_library.hpp"

// Opaque: only pointers to them pass through.
namespace adw_types {
struct GtkWidget;
struct GtkWindow;
struct GtkAccessible;
struct AdwMessageDialog;
// Its values are adw_values'.
enum GtkAccessiblePlatformState : int {};
} // namespace adw_types

constexpr const char* adw_library_name = "libadwaita-1.so.0";

// The mark of a libadwaita new enough for the box, 1.5 on, whose GTK is new
// enough for Orca to read the message dialog at all (1.2 with GTK 4.8 is read
// as nothing, with two buttons named "_OK OK"). Looked for, never called.
constexpr const char* adw_box_mark = "adw_alert_dialog_new";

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
// optional ones resolved and the library has adw_box_mark. An optional
// function that did not resolve is null.
bool load_adw();

// The functions, once load_adw() has returned true: the one way to reach them.
const adw_api& adw();
