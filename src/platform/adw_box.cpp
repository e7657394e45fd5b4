// The GNOME backend: GNOME's own dialog, libadwaita's, where the desktop is
// GNOME and libadwaita is installed (see adw_library.hpp). GTK 3 and GTK 4
// cannot share a process, so everything that can be known beforehand is
// checked before libadwaita is loaded, and the common fallbacks never load it.
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "adw_library.hpp"
#include "adw_symbols.hpp"
#include "backends.hpp"
#include "desktop_names.hpp"
#include "known_notes.hpp"
#include "registry_watch.hpp"
#include "session_bus.hpp"
#include "settings_portal.hpp"
#include "user_folders.hpp"
#include "user_locale.hpp"

namespace {

bool started = false;

bool set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Whether GTK 4 may open a display here: one is named for a backend it has,
// and GDK_BACKEND, where set, names only backends it has (GTK 3 handles any
// other choice as before). A display named but gone still loads GTK 4; where
// GTK 4 fails to start, the caller goes on to the terminal.
bool display_for_gtk4()
{
    const char* chosen = std::getenv("GDK_BACKEND");
    if (chosen == nullptr || *chosen == '\0')
        return set("WAYLAND_DISPLAY") || set("DISPLAY");
    bool usable = false;
    std::string rest = chosen;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string backend = rest.substr(0, comma);
        if (backend == "wayland")
            usable = usable || set("WAYLAND_DISPLAY");
        else if (backend == "x11")
            usable = usable || set("DISPLAY");
        else if (backend == "*")
            usable = usable || set("WAYLAND_DISPLAY") || set("DISPLAY");
        else
            return false;
        if (comma == std::string::npos)
            return usable;
        rest.erase(0, comma + 1);
    }
}

// Notes that say nothing the user can act on (known_notes.hpp). GTK 4's
// accessibility warns where there
// is no session or accessibility bus (bare X servers), and libadwaita
// notes that a message dialog has no parent: a MessageBoxA with no owner has
// none. Where the runtime folder cannot be written, dconf says again and
// again that it cannot keep its state there, though it still reads the
// settings.
constexpr const char* known_notes[] = {"Unable to acquire session bus", "accessibility bus",
    "without a transient parent", "unable to create directory"};

void hide_known_notes()
{
    hide_notes<&adw>(known_notes);
}

// As the GTK 3 box does: where the C library lacks the user's locale, GTK
// would warn and go on in "C"; trying it first keeps that without the warning.
void set_locale_quietly()
{
    if (!set_user_locale())
        adw().disable_setlocale();
}

void append(const char* variable, const char* flags)
{
    const char* value = std::getenv(variable);
    const std::string joined
        = value != nullptr && *value != '\0' ? std::string{value} + "," + flags : flags;
    setenv(variable, joined.c_str(), 1);
}

// A message box needs no GPU, and GL is what makes GTK 4 dear: loading the
// driver and compiling shaders cost several times the memory and the map
// time of the box (see docs/architecture.md). Without GL, GTK 4 draws with
// cairo, named so that GTK does not first try GL and say it is off. GTK
// 4.16 took the switch from GDK_DEBUG to GDK_DISABLE, and an unknown name is
// a warning on stderr, so the version chooses. A renderer the user chose
// stands.
void draw_without_gl()
{
    if (set("GSK_RENDERER"))
        return;
    setenv("GSK_RENDERER", "cairo", 1);
    if (adw().get_minor_version() >= 16)
        append("GDK_DISABLE", "gl,vulkan");
    else
        append("GDK_DEBUG", "gl-disable");
}

// libadwaita and GTK 4 ask the settings portal for the style as they start,
// and wait for it: their call would start a portal that is not running
// (vesk7 starts no process), and wait 25 s for one that does not answer. So
// the portal is asked first, as the GTK 3 box asks it, never started and
// given a tenth of a second; where it has not answered, they are told not
// to use it, as GNOME's programs are inside a sandbox without one, and
// libadwaita reads the desktop's settings itself.
bool portal_answers()
{
    GDBusConnection* bus = adw().bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr)
        return false;
    GError* error = nullptr;
    GVariant* reply = adw().dbus_connection_call_sync(bus, settings_portal::name,
        settings_portal::path, settings_portal::interface, "ReadOne",
        adw().variant_new("(ss)", settings_portal::appearance, settings_portal::color_scheme_key),
        nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, settings_portal::patience_ms, nullptr, &error);
    // An older portal, without ReadOne, answers too.
    const bool answered = reply != nullptr
        || adw().error_matches(error, adw().dbus_error_quark(), G_DBUS_ERROR_UNKNOWN_METHOD);
    if (reply != nullptr)
        adw().variant_unref(reply);
    if (error != nullptr)
        adw().error_free(error);
    adw().object_unref(bus);
    return answered;
}

void never_start_the_portal()
{
    if (portal_answers())
        return;
    setenv("ADW_DISABLE_PORTAL", "1", 1);
    // GTK before 4.18 or so asks no portal outside a sandbox.
    if (adw().disable_portals != nullptr)
        adw().disable_portals();
}

constexpr const char* response_id = "ok";

// Every dialog's "response" signal: the answer ends the modal loop.
void on_response(gpointer, const char*, gpointer answered)
{
    *static_cast<bool*>(answered) = true;
}

void when_answered(gpointer dialog, bool& answered)
{
    adw().signal_connect_data(dialog, "response", reinterpret_cast<GCallback>(&on_response),
        &answered, nullptr, GConnectFlags{});
}

// The one response is the default (Return) and the close response (Escape,
// the close gesture), so every way out presses it.
adw_types::GtkWindow* present_message_dialog(box_content box, bool& answered)
{
    adw_types::GtkWidget* widget = adw().message_dialog_new(nullptr, box.caption, box.text);
    auto* dialog = reinterpret_cast<adw_types::AdwMessageDialog*>(widget);
    adw().message_dialog_add_response(dialog, response_id,
        toolkit_button_label([](const char* id) { return adw().dgettext("gtk40", id); }).c_str());
    adw().message_dialog_set_default_response(dialog, response_id);
    adw().message_dialog_set_close_response(dialog, response_id);
    auto* window = reinterpret_cast<adw_types::GtkWindow*>(widget);
    adw().window_set_title(window, box.caption);
    adw().window_set_modal(window, TRUE);
    when_answered(dialog, answered);
    adw().window_present(window);
    return window;
}

void update(void* accessible, int state)
{
    adw().accessible_update_platform_state(static_cast<adw_types::GtkAccessible*>(accessible),
        static_cast<adw_types::GtkAccessiblePlatformState>(state));
}

// For registry_watch: the window's activation and its focus, which GTK tells
// as their state changes.
void tell_of_activation(void* dialog)
{
    auto* window = static_cast<adw_types::GtkWindow*>(dialog);
    if (adw().accessible_update_platform_state == nullptr || !adw().window_is_active(window))
        return;
    update(window, adw_values::platform_state_active);
    if (adw_types::GtkWidget* focus = adw().window_get_focus(window))
        update(focus, adw_values::platform_state_focused);
}

// GNOME's box reads the desktop's settings through GSettings, and GLib
// fails an assertion on stderr at each lookup where it finds no compiled
// schemas in any data folder (a broken XDG_DATA_DIRS). That is known before
// GTK 4 is loaded: the GTK 3 box, which reads none, shows instead.
bool schemas_in(const std::string& folders, const char* below)
{
    for (const std::string& folder : paths_in(folders)) {
        if (access((folder + below).c_str(), R_OK) == 0)
            return true;
    }
    return false;
}

// Where GLib looks, as it looks: the system's data folders, the user's,
// and GSETTINGS_SCHEMA_DIR's.
bool settings_schemas_found()
{
    constexpr const char* below_data = "/glib-2.0/schemas/gschemas.compiled";
    const char* system = std::getenv("XDG_DATA_DIRS");
    const char* user = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const char* extra = std::getenv("GSETTINGS_SCHEMA_DIR");
    return schemas_in(system != nullptr && *system != '\0' ? system : "/usr/local/share:/usr/share",
               below_data)
        || (is_absolute(user) && schemas_in(user, below_data))
        || (!is_absolute(user) && is_absolute(home)
            && schemas_in(std::string{home} + "/.local/share", below_data))
        || (extra != nullptr && schemas_in(extra, "/gschemas.compiled"));
}

// A libadwaita without the mark is known from its file, so that GTK 4 is not
// loaded only to be found too old; where the file cannot tell, loading does.
bool mark_may_be_there()
{
    return library_has(adw_library_name, adw_box_mark) != in_library::missing;
}

} // namespace

bool adw_box(box_content box)
{
    if (!desktop_named("GNOME") || !display_for_gtk4() || !mark_may_be_there())
        return false;
    only_folders_that_are_paths();
    if (!settings_schemas_found() || !load_adw())
        return false;
    never_start_a_bus();
    hide_known_notes();
    set_locale_quietly();
    draw_without_gl();
    never_start_the_portal();
    // The app id on Wayland and WM_CLASS on X11, read as GTK starts, name
    // the desktop entry, and so its name and icon.
    adw().set_prgname(VESK7_APP_ID);
    started = true;
    if (!adw().init_check())
        return false;
    // Dark style, high contrast and the rest from libadwaita's style manager.
    adw().init();
    adw().window_set_default_icon_name(VESK7_APP_ID);

    bool answered = false;
    adw_types::GtkWindow* window = present_message_dialog(box, answered);
    // Held for the watch: the dialog destroys its window as it answers.
    adw().object_ref(window);
    {
        const registry_watch<&adw> watch{&tell_of_activation, window};
        // The modal loop: no gtk_dialog_run in GTK 4.
        while (!answered)
            adw().main_context_iteration(nullptr, TRUE);
    }
    adw().object_unref(window);
    // The dialog closes its window itself; let it vanish before going on.
    while (adw().main_context_pending(nullptr))
        adw().main_context_iteration(nullptr, FALSE);
    return true;
}

bool gtk4_started()
{
    return started;
}
