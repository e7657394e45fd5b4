// The graphical backend: a GTK 3 message dialog.
// GTK is opened only when a box is due, so the banner never waits for the
// toolkit to load and the program still runs where GTK is not installed.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include "backends.hpp"

namespace {

// The GTK and GLib entry points used here; every one must resolve or none is used.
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
    decltype(&gtk_settings_get_default) settings_get_default;
    decltype(&g_log_set_handler) log_set_handler;
    decltype(&g_log_default_handler) log_default_handler;
    decltype(&g_set_prgname) set_prgname;
    decltype(&g_object_set) object_set;
    decltype(&g_object_unref) object_unref;
    decltype(&g_error_matches) error_matches;
    decltype(&g_error_free) error_free;
    decltype(&g_io_error_quark) io_error_quark;
    decltype(&g_dbus_error_quark) dbus_error_quark;
    decltype(&g_timeout_add) timeout_add;
    decltype(&g_source_remove) source_remove;
    decltype(&g_cancellable_new) cancellable_new;
    decltype(&g_cancellable_cancel) cancellable_cancel;
    decltype(&g_bus_get_sync) bus_get_sync;
    decltype(&g_dbus_connection_call) connection_call;
    decltype(&g_dbus_connection_call_finish) connection_call_finish;
    decltype(&g_dbus_connection_signal_subscribe) signal_subscribe;
    decltype(&g_dbus_connection_signal_unsubscribe) signal_unsubscribe;
    decltype(&g_variant_new) variant_new;
    decltype(&g_variant_get) variant_get;
    decltype(&g_variant_get_variant) variant_get_variant;
    decltype(&g_variant_is_of_type) variant_is_of_type;
    decltype(&g_variant_get_uint32) variant_get_uint32;
    decltype(&g_variant_unref) variant_unref;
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
    if (library == nullptr)
        return false;
    bool all = true;
    auto need
        = [&](auto& function, const char* name) { all = resolve(library, function, name) && all; };
    need(gtk.init_check, "gtk_init_check");
    need(gtk.disable_setlocale, "gtk_disable_setlocale");
    need(gtk.message_dialog_new, "gtk_message_dialog_new");
    need(gtk.window_set_title, "gtk_window_set_title");
    need(gtk.window_set_icon_name, "gtk_window_set_icon_name");
    need(gtk.window_set_position, "gtk_window_set_position");
    need(gtk.window_set_default_size, "gtk_window_set_default_size");
    need(gtk.dialog_get_widget_for_response, "gtk_dialog_get_widget_for_response");
    need(gtk.widget_grab_focus, "gtk_widget_grab_focus");
    need(gtk.dialog_run, "gtk_dialog_run");
    need(gtk.widget_destroy, "gtk_widget_destroy");
    need(gtk.events_pending, "gtk_events_pending");
    need(gtk.main_iteration, "gtk_main_iteration");
    need(gtk.settings_get_default, "gtk_settings_get_default");
    need(gtk.log_set_handler, "g_log_set_handler");
    need(gtk.log_default_handler, "g_log_default_handler");
    need(gtk.set_prgname, "g_set_prgname");
    need(gtk.object_set, "g_object_set");
    need(gtk.object_unref, "g_object_unref");
    need(gtk.error_matches, "g_error_matches");
    need(gtk.error_free, "g_error_free");
    need(gtk.io_error_quark, "g_io_error_quark");
    need(gtk.dbus_error_quark, "g_dbus_error_quark");
    need(gtk.timeout_add, "g_timeout_add");
    need(gtk.source_remove, "g_source_remove");
    need(gtk.cancellable_new, "g_cancellable_new");
    need(gtk.cancellable_cancel, "g_cancellable_cancel");
    need(gtk.bus_get_sync, "g_bus_get_sync");
    need(gtk.connection_call, "g_dbus_connection_call");
    need(gtk.connection_call_finish, "g_dbus_connection_call_finish");
    need(gtk.signal_subscribe, "g_dbus_connection_signal_subscribe");
    need(gtk.signal_unsubscribe, "g_dbus_connection_signal_unsubscribe");
    need(gtk.variant_new, "g_variant_new");
    need(gtk.variant_get, "g_variant_get");
    need(gtk.variant_get_variant, "g_variant_get_variant");
    need(gtk.variant_is_of_type, "g_variant_is_of_type");
    need(gtk.variant_get_uint32, "g_variant_get_uint32");
    need(gtk.variant_unref, "g_variant_unref");
    return all;
}

// Loaded once, when the first box is due; null where GTK is missing. The
// portal's replies and signals arrive in callbacks that reach it from here.
const gtk_api* gtk_library()
{
    static gtk_api gtk{};
    static const bool loaded = load(gtk);
    return loaded ? &gtk : nullptr;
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

// Where no session bus is named, the toolkit's accessibility bridge and GLib
// would each start one of their own (dbus-launch), which outlives vesk7 with
// the accessibility services it starts in turn. Naming the user's own bus
// socket, the one both would look for first, keeps them from that: where it
// is missing the connection fails at once. A screen reader that announces
// its bus on the X display is still found, since that is read before the
// session bus.
void never_start_a_bus()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0')
        return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string runtime_dir = runtime != nullptr && *runtime != '\0'
        ? std::string{runtime}
        : "/run/user/" + std::to_string(geteuid());
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime_dir + "/bus").c_str(), 1);
}

// The desktop's dark style, as the settings portal reports it.
constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* settings_interface = "org.freedesktop.portal.Settings";
constexpr const char* appearance = "org.freedesktop.appearance";
constexpr const char* color_scheme_key = "color-scheme";
constexpr guint32 prefer_dark = 1;
// How long the box waits for the portal before it is first drawn: a running
// portal answers within a few milliseconds, and a person starts to notice a
// delay at about a tenth of a second. A later answer still turns the box.
constexpr guint portal_patience_ms = 100;

struct variant_unref {
    void operator()(GVariant* value) const { gtk_library()->variant_unref(value); }
};
using variant_ptr = std::unique_ptr<GVariant, variant_unref>;

// The theme's dark variant where the desktop prefers dark; its default look
// for no preference (0), light (2), or a value of any other shape.
void follow_color_scheme(GVariant* value)
{
    const gtk_api& gtk = *gtk_library();
    // ReadOne wraps the value in one variant, the older Read in two.
    variant_ptr inner;
    while (gtk.variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        inner.reset(gtk.variant_get_variant(value));
        value = inner.get();
    }
    const bool dark = gtk.variant_is_of_type(value, G_VARIANT_TYPE_UINT32)
        && gtk.variant_get_uint32(value) == prefer_dark;
    gtk.object_set(gtk.settings_get_default(), "gtk-application-prefer-dark-theme",
        static_cast<gboolean>(dark), nullptr);
}

// GLib's type strings, as its G_VARIANT_TYPE gives them without a debug check.
const GVariantType* variant_type(const char* text)
{
    return reinterpret_cast<const GVariantType*>(text);
}

// namespace, key, value
void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
    GVariant* parameters, gpointer)
{
    const gtk_api& gtk = *gtk_library();
    if (!gtk.variant_is_of_type(parameters, variant_type("(ssv)")))
        return;
    const char* key = nullptr;
    GVariant* value = nullptr;
    gtk.variant_get(parameters, "(&s&sv)", nullptr, &key, &value);
    const variant_ptr owned{value};
    if (std::strcmp(key, color_scheme_key) == 0)
        follow_color_scheme(value);
}

// Follows the desktop's colour scheme while it lives: read once, then kept
// up to date by the portal's signal, so that the open box turns with it.
struct color_scheme_watch {
    const gtk_api& gtk;
    GDBusConnection* bus = nullptr;
    GCancellable* cancellable = nullptr;
    guint subscription = 0;
    const char* method = "ReadOne";
    bool answered = false;

    ~color_scheme_watch()
    {
        if (bus == nullptr)
            return;
        // A reply still due then finds the look-up cancelled, not this scope gone.
        gtk.cancellable_cancel(cancellable);
        gtk.signal_unsubscribe(bus, subscription);
        gtk.object_unref(cancellable);
        gtk.object_unref(bus);
    }
};

void read_color_scheme(color_scheme_watch& watch);

void on_color_scheme_read(GObject* bus, GAsyncResult* result, gpointer data)
{
    const gtk_api& gtk = *gtk_library();
    GError* error = nullptr;
    const variant_ptr reply{
        gtk.connection_call_finish(reinterpret_cast<GDBusConnection*>(bus), result, &error)};
    if (error != nullptr) {
        const bool cancelled = gtk.error_matches(error, gtk.io_error_quark(), G_IO_ERROR_CANCELLED);
        const bool unknown_method
            = gtk.error_matches(error, gtk.dbus_error_quark(), G_DBUS_ERROR_UNKNOWN_METHOD);
        gtk.error_free(error);
        if (cancelled)
            return;
        auto& watch = *static_cast<color_scheme_watch*>(data);
        // Older portals offer only Read.
        if (unknown_method && std::strcmp(watch.method, "ReadOne") == 0) {
            watch.method = "Read";
            read_color_scheme(watch);
            return;
        }
        watch.answered = true;
        return;
    }
    GVariant* value = nullptr;
    gtk.variant_get(reply.get(), "(v)", &value);
    const variant_ptr owned{value};
    follow_color_scheme(value);
    static_cast<color_scheme_watch*>(data)->answered = true;
}

void read_color_scheme(color_scheme_watch& watch)
{
    const gtk_api& gtk = watch.gtk;
    // Never started for vesk7: a portal that is not running has no answer.
    gtk.connection_call(watch.bus, portal_name, portal_path, settings_interface, watch.method,
        gtk.variant_new("(ss)", appearance, color_scheme_key), variant_type("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, watch.cancellable, on_color_scheme_read, &watch);
}

// Before the box is first drawn, so that it never flashes light on a dark
// desktop. A user's own GTK_THEME wins: GTK then takes no variant from its
// settings, so there is nothing to ask.
void watch_color_scheme(color_scheme_watch& watch)
{
    const gtk_api& gtk = watch.gtk;
    if (std::getenv("GTK_THEME") != nullptr)
        return;
    watch.bus = gtk.bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (watch.bus == nullptr)
        return;
    watch.cancellable = gtk.cancellable_new();
    watch.subscription = gtk.signal_subscribe(watch.bus, portal_name, settings_interface,
        "SettingChanged", portal_path, appearance, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed,
        nullptr, nullptr);
    read_color_scheme(watch);
    bool expired = false;
    const guint timer = gtk.timeout_add(
        portal_patience_ms,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return gboolean{G_SOURCE_REMOVE};
        },
        &expired);
    while (!watch.answered && !expired)
        gtk.main_iteration();
    if (!expired)
        gtk.source_remove(timer);
}

} // namespace

bool gtk_box(const char* text, const char* caption)
{
    if (!names_a_display())
        return false;
    const gtk_api* library = gtk_library();
    if (library == nullptr)
        return false;
    const gtk_api& gtk = *library;
    never_start_a_bus();
    hide_missing_accessibility_bus(gtk);
    set_locale_quietly(gtk);
    // Desktops match a window to its desktop entry, and so to its name and
    // icon, by the program's name: the app id on Wayland, WM_CLASS on X11.
    // GTK reads it as it starts.
    gtk.set_prgname(VESK7_APP_ID);
    // The command line is not handed over: arguments change nothing.
    if (!gtk.init_check(nullptr, nullptr))
        return false;
    color_scheme_watch watch{gtk};
    watch_color_scheme(watch);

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
