// The desktop's dark style, read from the settings portal over D-Bus with
// GTK's own GIO, before GTK starts: GTK 3 does not read it by itself.
#include "gtk_appearance.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "gtk_library.hpp"
#include "settings_portal.hpp"

namespace {

constexpr guint32 prefer_dark = 1;

struct variant_unref {
    void operator()(GVariant* value) const { gtk().variant_unref(value); }
};
using variant_ptr = std::unique_ptr<GVariant, variant_unref>;

constexpr const char* prefer_dark_setting = "gtk-application-prefer-dark-theme";

// GTK loads the whole theme again whenever the variant is set, even to the
// value it has, so it is set only where it differs. Before GTK starts there
// are no settings yet: the setting's default then makes them dark from the
// start, and GTK loads the theme once, dark, as if the user had chosen it.
void show_color_scheme(const color_scheme_watch& watch)
{
    if (!watch.dark)
        return;
    const gboolean dark = *watch.dark;
    if (!watch.gtk_started) {
        auto* settings_class
            = static_cast<GObjectClass*>(gtk().type_class_ref(gtk().settings_get_type()));
        if (auto* property = gtk().object_class_find_property(settings_class, prefer_dark_setting))
            reinterpret_cast<GParamSpecBoolean*>(property)->default_value = dark;
        return;
    }
    GtkSettings* settings = gtk().settings_get_default();
    gboolean now = FALSE;
    gtk().object_get(settings, prefer_dark_setting, &now, nullptr);
    if (now != dark)
        gtk().object_set(settings, prefer_dark_setting, dark, nullptr);
}

// The theme's dark variant where the desktop prefers dark; its default look
// for no preference (0), light (2), or a value of any other shape.
void follow_color_scheme(color_scheme_watch& watch, GVariant* value)
{
    // ReadOne wraps the value in one variant, the older Read in two.
    variant_ptr inner;
    while (gtk().variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        inner.reset(gtk().variant_get_variant(value));
        value = inner.get();
    }
    watch.dark = gtk().variant_is_of_type(value, G_VARIANT_TYPE_UINT32)
        && gtk().variant_get_uint32(value) == prefer_dark;
    show_color_scheme(watch);
}

// namespace, key, value
void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
    GVariant* parameters, gpointer watch)
{
    if (!gtk().variant_is_of_type(parameters, variant_type("(ssv)")))
        return;
    const char* key = nullptr;
    GVariant* value = nullptr;
    gtk().variant_get(parameters, "(&s&sv)", nullptr, &key, &value);
    const variant_ptr owned{value};
    if (std::strcmp(key, settings_portal::color_scheme_key) == 0)
        follow_color_scheme(*static_cast<color_scheme_watch*>(watch), value);
}

void read_color_scheme(color_scheme_watch& watch);

void on_color_scheme_read(GObject* bus, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    const variant_ptr reply{
        gtk().dbus_connection_call_finish(reinterpret_cast<GDBusConnection*>(bus), result, &error)};
    if (error != nullptr) {
        const bool cancelled
            = gtk().error_matches(error, gtk().io_error_quark(), G_IO_ERROR_CANCELLED);
        const bool unknown_method
            = gtk().error_matches(error, gtk().dbus_error_quark(), G_DBUS_ERROR_UNKNOWN_METHOD);
        gtk().error_free(error);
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
    gtk().variant_get(reply.get(), "(v)", &value);
    const variant_ptr owned{value};
    auto& watch = *static_cast<color_scheme_watch*>(data);
    follow_color_scheme(watch, value);
    watch.answered = true;
}

void read_color_scheme(color_scheme_watch& watch)
{
    // Never started for vesk7: a portal that is not running has no answer.
    gtk().dbus_connection_call(watch.bus, settings_portal::name, settings_portal::path,
        settings_portal::interface, watch.method,
        gtk().variant_new("(ss)", settings_portal::appearance, settings_portal::color_scheme_key),
        variant_type("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, watch.cancellable,
        on_color_scheme_read, &watch);
}

} // namespace

color_scheme_watch::~color_scheme_watch()
{
    if (bus == nullptr)
        return;
    // A reply still due then finds the look-up cancelled, not this scope gone.
    gtk().cancellable_cancel(cancellable);
    gtk().dbus_connection_signal_unsubscribe(bus, subscription);
    gtk().object_unref(cancellable);
    gtk().object_unref(bus);
}

// A user's own GTK_THEME wins: GTK then takes no variant from its settings,
// so there is nothing to ask.
void watch_color_scheme(color_scheme_watch& watch)
{
    if (std::getenv("GTK_THEME") != nullptr)
        return;
    watch.bus = gtk().bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (watch.bus == nullptr)
        return;
    watch.cancellable = gtk().cancellable_new();
    watch.subscription = gtk().dbus_connection_signal_subscribe(watch.bus, settings_portal::name,
        settings_portal::interface, "SettingChanged", settings_portal::path,
        settings_portal::appearance, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, &watch, nullptr);
    read_color_scheme(watch);
    // A later answer still turns the box.
    run_until([&] { return watch.answered; }, settings_portal::patience_ms);
}

void follow_from_now_on(color_scheme_watch& watch)
{
    watch.gtk_started = true;
    show_color_scheme(watch);
}
