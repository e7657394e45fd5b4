// What both toolkit backends (GTK 3, GTK 4) do so that a screen reader hears
// the box however late the accessibility registry answers.
//
// A toolkit tells screen readers nothing of its windows until the registry
// has answered it twice as it starts: GTK 3's bridge passes on no event
// before it has learnt who listens, and GTK 4 names objects that it puts on
// the bus only once registered. On a busy machine the window manager may
// activate the box before those answers come, and the screen reader then
// says nothing of it. So vesk7 asks the registry too, after the toolkit, and
// at each answer has the toolkit tell of the box's activation again. A screen
// reader that heard it the first time ignores it: the box is its active
// window already. Nothing waits on this: the box shows at once, and the
// answers come in the toolkit's main loop while it is shown.
#pragma once

#include <cstdlib>

#include "glib_library.hpp"

namespace registry {

constexpr const char* launcher = "org.a11y.Bus";
constexpr const char* launcher_path = "/org/a11y/bus";
constexpr const char* name = "org.a11y.atspi.Registry";
constexpr const char* path = "/org/a11y/atspi/registry";
// The registry answers in turn: the first answer comes after it has taken
// in the toolkit, the second after it has answered GTK 3's question of who
// listens, which GTK 3 asks once registered.
constexpr int rounds = 2;

} // namespace registry

// Watches while it lives. `toolkit` is the backend's table (gtk, adw);
// announce(box) tells of the box's activation again, where it is active.
template <auto toolkit>
class registry_watch {
public:
    registry_watch(void (*announce)(void*), void* box)
        : announce_{announce}
        , box_{box}
        , cancellable_{toolkit().cancellable_new()}
    {
        const char* address = std::getenv("AT_SPI_BUS_ADDRESS");
        if (address != nullptr && *address != '\0')
            connect(address);
        else
            toolkit().bus_get(G_BUS_TYPE_SESSION, cancellable_, &on_session_bus, this);
    }

    ~registry_watch()
    {
        // What is still on its way ends with G_IO_ERROR_CANCELLED, and then
        // touches nothing of this.
        toolkit().cancellable_cancel(cancellable_);
        toolkit().object_unref(cancellable_);
        if (after_toolkit_ != 0)
            toolkit().source_remove(after_toolkit_);
        if (connection_ != nullptr)
            toolkit().object_unref(connection_);
    }

    registry_watch(const registry_watch&) = delete;
    registry_watch& operator=(const registry_watch&) = delete;

private:
    void (*announce_)(void*);
    void* box_;
    GCancellable* cancellable_;
    GDBusConnection* connection_ = nullptr;
    int answers_ = 0;
    guint after_toolkit_ = 0;

    // A failure ends the watch: there is then no screen reader to tell.
    static bool failed(GError* error)
    {
        if (error == nullptr)
            return false;
        toolkit().error_free(error);
        return true;
    }

    // A call's reply; null where it failed.
    static GVariant* reply_to(GObject* connection, GAsyncResult* result)
    {
        GError* error = nullptr;
        GVariant* reply = toolkit().dbus_connection_call_finish(
            reinterpret_cast<GDBusConnection*>(connection), result, &error);
        return failed(error) ? nullptr : reply;
    }

    static void on_session_bus(GObject*, GAsyncResult* result, gpointer self)
    {
        GError* error = nullptr;
        GDBusConnection* bus = toolkit().bus_get_finish(result, &error);
        if (failed(error))
            return;
        auto* watch = static_cast<registry_watch*>(self);
        toolkit().dbus_connection_call(bus, registry::launcher, registry::launcher_path,
            registry::launcher, "GetAddress", nullptr, variant_type("(s)"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, watch->cancellable_, &on_address, self);
        toolkit().object_unref(bus);
    }

    static void on_address(GObject* bus, GAsyncResult* result, gpointer self)
    {
        GVariant* reply = reply_to(bus, result);
        if (reply == nullptr)
            return;
        const char* address = nullptr;
        toolkit().variant_get(reply, "(&s)", &address);
        static_cast<registry_watch*>(self)->connect(address);
        toolkit().variant_unref(reply);
    }

    void connect(const char* address)
    {
        toolkit().dbus_connection_new_for_address(address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable_, &on_connected, this);
    }

    static void on_connected(GObject*, GAsyncResult* result, gpointer self)
    {
        GError* error = nullptr;
        GDBusConnection* connection
            = toolkit().dbus_connection_new_for_address_finish(result, &error);
        if (failed(error))
            return;
        auto* watch = static_cast<registry_watch*>(self);
        watch->connection_ = connection;
        watch->ask();
    }

    // Who listens for events: the answer also says whether anyone does. A
    // registry that is not running has no screen reader to serve, and is
    // not started.
    void ask()
    {
        toolkit().dbus_connection_call(connection_, registry::name, registry::path, registry::name,
            "GetRegisteredEvents", nullptr, variant_type("(a(ss))"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_, &on_answer, this);
    }

    static void on_answer(GObject* connection, GAsyncResult* result, gpointer self)
    {
        GVariant* reply = reply_to(connection, result);
        if (reply == nullptr)
            return;
        GVariant* listeners = toolkit().variant_get_child_value(reply, 0);
        const bool heard = toolkit().variant_n_children(listeners) > 0;
        toolkit().variant_unref(listeners);
        toolkit().variant_unref(reply);
        if (!heard)
            return;
        // The registry answered the toolkit first, but the toolkit may not
        // have read that answer yet: the box is told of after all that is
        // waiting in the main loop.
        auto* watch = static_cast<registry_watch*>(self);
        watch->after_toolkit_ = toolkit().idle_add_full(G_PRIORITY_LOW, &tell, self, nullptr);
    }

    static gboolean tell(gpointer self)
    {
        auto* watch = static_cast<registry_watch*>(self);
        watch->after_toolkit_ = 0;
        watch->announce_(watch->box_);
        if (++watch->answers_ < registry::rounds)
            watch->ask();
        return G_SOURCE_REMOVE;
    }
};
