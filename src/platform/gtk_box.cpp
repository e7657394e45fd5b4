// The graphical backend: a GTK 3 message dialog.
// GTK is opened only when a box is due, so the banner never waits for the
// toolkit to load and the program still runs where GTK is not installed.
#include <clocale>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <gtk/gtk.h>

#include "backends.hpp"

namespace {

// The GTK entry points used here; every one must resolve or none is used.
struct gtk_api {
    decltype(&gtk_init_check) init_check;
    decltype(&gtk_disable_setlocale) disable_setlocale;
    decltype(&gtk_message_dialog_new) message_dialog_new;
    decltype(&gtk_window_set_title) window_set_title;
    decltype(&gtk_window_set_icon_name) window_set_icon_name;
    decltype(&gtk_window_set_position) window_set_position;
    decltype(&gtk_window_set_default_size) window_set_default_size;
    decltype(&gtk_dialog_get_widget_for_response) dialog_get_widget_for_response;
    decltype(&gtk_widget_grab_focus) widget_grab_focus;
    decltype(&gtk_dialog_run) dialog_run;
    decltype(&gtk_widget_destroy) widget_destroy;
    decltype(&gtk_events_pending) events_pending;
    decltype(&gtk_main_iteration) main_iteration;
    decltype(&g_log_set_handler) log_set_handler;
    decltype(&g_log_default_handler) log_default_handler;
    decltype(&g_set_prgname) set_prgname;
};

template <typename F>
bool resolve(void* library, F& function, const char* name)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

bool load(gtk_api& gtk)
{
    // Never closed: GTK registers exit handlers and cannot be unloaded.
    void* library = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL);
    return library != nullptr && resolve(library, gtk.init_check, "gtk_init_check")
        && resolve(library, gtk.disable_setlocale, "gtk_disable_setlocale")
        && resolve(library, gtk.message_dialog_new, "gtk_message_dialog_new")
        && resolve(library, gtk.window_set_title, "gtk_window_set_title")
        && resolve(library, gtk.window_set_icon_name, "gtk_window_set_icon_name")
        && resolve(library, gtk.window_set_position, "gtk_window_set_position")
        && resolve(library, gtk.window_set_default_size, "gtk_window_set_default_size")
        && resolve(
            library, gtk.dialog_get_widget_for_response, "gtk_dialog_get_widget_for_response")
        && resolve(library, gtk.widget_grab_focus, "gtk_widget_grab_focus")
        && resolve(library, gtk.dialog_run, "gtk_dialog_run")
        && resolve(library, gtk.widget_destroy, "gtk_widget_destroy")
        && resolve(library, gtk.events_pending, "gtk_events_pending")
        && resolve(library, gtk.main_iteration, "gtk_main_iteration")
        && resolve(library, gtk.log_set_handler, "g_log_set_handler")
        && resolve(library, gtk.log_default_handler, "g_log_default_handler")
        && resolve(library, gtk.set_prgname, "g_set_prgname");
}

bool names_a_display()
{
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

// Bare X servers have no accessibility bus, and the toolkit warns about that
// on every start. Nothing is wrong for the user, so that one warning is
// dropped; every other message goes on to GLib's default handler.
void hide_missing_accessibility_bus(const gtk_api& gtk)
{
    static decltype(&g_log_default_handler) pass_on = gtk.log_default_handler;
    gtk.log_set_handler(
        "dbind", G_LOG_LEVEL_WARNING,
        [](const gchar* domain, GLogLevelFlags level, const gchar* text, gpointer) {
            if (std::strstr(text, "accessibility bus") == nullptr)
                pass_on(domain, level, text, nullptr);
        },
        nullptr);
}

// GTK sets the user's locale as it starts; where the C library lacks it,
// GTK warns on stderr and goes on in the "C" locale. Trying it first keeps
// that outcome without the warning, and a locale that exists still applies.
void set_locale_quietly(const gtk_api& gtk)
{
    if (std::setlocale(LC_ALL, "") == nullptr)
        gtk.disable_setlocale();
}

} // namespace

bool gtk_box(const char* text, const char* caption)
{
    gtk_api gtk{};
    if (!names_a_display() || !load(gtk))
        return false;
    hide_missing_accessibility_bus(gtk);
    set_locale_quietly(gtk);
    // Desktops match a window to its desktop entry, and so to its name and
    // icon, by the program's name: the app id on Wayland, WM_CLASS on X11.
    // GTK reads it as it starts.
    gtk.set_prgname(VESK7_APP_ID);
    // The command line is not handed over: arguments change nothing.
    if (!gtk.init_check(nullptr, nullptr))
        return false;

    // GTK_MESSAGE_OTHER: no icon. The text goes through "%s", never as a format.
    GtkWidget* dialog = gtk.message_dialog_new(
        nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_OK, "%s", text);
    auto* window = reinterpret_cast<GtkWindow*>(dialog);
    gtk.window_set_title(window, caption);
    // The window's icon for task switchers (_NET_WM_ICON), from the icon
    // theme; where it is not installed the window simply has none.
    gtk.window_set_icon_name(window, VESK7_APP_ID);
    gtk.window_set_position(window, GTK_WIN_POS_CENTER);
    // Wide enough that a window manager need not cut a short caption.
    gtk.window_set_default_size(window, 260, -1);
    // Enter and Space press the focused OK; Escape and the close button close.
    gtk.widget_grab_focus(
        gtk.dialog_get_widget_for_response(reinterpret_cast<GtkDialog*>(dialog), GTK_RESPONSE_OK));
    gtk.dialog_run(reinterpret_cast<GtkDialog*>(dialog));
    gtk.widget_destroy(dialog);
    // Let the window vanish from the screen before the caller goes on.
    while (gtk.events_pending())
        gtk.main_iteration();
    return true;
}
