// The box's frame, from what the window system says: the compositor's
// preference for title bars on Wayland, the window manager's estimate of
// its frame on X11.
#include "gtk_frame.hpp"

#include <array>
#include <optional>

#include "gtk_library.hpp"

namespace {

bool is_a(gpointer object, GType type)
{
    return gtk().type_check_instance_is_a(static_cast<GTypeInstance*>(object), type);
}

// How long the box waits for the window manager's estimate: as long as it
// waits for any other program, since a person notices a delay at about a
// tenth of a second. A window manager that gives one answers within a few
// milliseconds; one that offers it and never answers leaves the box to
// centre gravity, as one that offers none does.
constexpr guint estimate_patience_ms = 100;

using frame_sides = std::array<long, 4>; // left, right, top, bottom

// The frame's sides, as _NET_FRAME_EXTENTS says once the window manager has
// answered; none before.
std::optional<frame_sides> frame_extents(GdkWindow* window)
{
    guchar* data = nullptr;
    gint length = 0;
    std::optional<frame_sides> sides;
    // Four 32-bit values, which GDK hands out as longs.
    if (gtk().property_get(window, gtk().atom_intern_static_string("_NET_FRAME_EXTENTS"),
            gtk().atom_intern_static_string("CARDINAL"), 0, 4 * 4, FALSE, nullptr, nullptr, &length,
            &data)
        && length == static_cast<gint>(sizeof(frame_sides))) {
        const auto* values = reinterpret_cast<const long*>(data);
        sides = frame_sides{values[0], values[1], values[2], values[3]};
    }
    gtk().free(data);
    return sides;
}

// What GTK will say of the window's size when it shows it, said first: the
// message dialog is not resizable, and a window manager estimates the frame
// of a fixed-size window without the resize handles it would otherwise add.
void say_fixed_size(GtkWindow* window, GdkWindow* drawn)
{
    GdkGeometry size{};
    gtk().window_get_size(window, &size.min_width, &size.min_height);
    size.max_width = size.min_width;
    size.max_height = size.min_height;
    gtk().window_set_geometry_hints(
        drawn, &size, static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

// The window manager's estimate of the frame it will put around the window,
// asked for with the Extended Window Manager Hints' _NET_REQUEST_FRAME_EXTENTS;
// none where the window manager does not offer one, gives none in time, or
// gives an empty one.
// An empty estimate tells nothing: mutter 48, whose frames a helper process
// of its own draws, answers with one, then puts a 39 px title bar above.
std::optional<frame_sides> estimated_frame(GtkWindow* window)
{
    GdkDisplay* display = gtk().display_get_default();
    auto* drawn = gtk().widget_get_window(reinterpret_cast<GtkWidget*>(window));
    GdkScreen* screen = gtk().window_get_screen(drawn);
    if (!gtk().x11_screen_supports_net_wm_hint(
            screen, gtk().atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
        return std::nullopt;
    say_fixed_size(window, drawn);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = gtk().x11_window_get_xid(drawn);
    request.xclient.message_type
        = gtk().x11_get_xatom_by_name_for_display(display, "_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    Display* connection = gtk().x11_display_get_xdisplay(display);
    gtk().SendEvent(connection, gtk().x11_window_get_xid(gtk().screen_get_root_window(screen)),
        False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    gtk().Flush(connection);

    // The answer comes as a property change, which wakes the loop.
    std::optional<frame_sides> sides;
    run_until([&] { return (sides = frame_extents(drawn)).has_value(); }, estimate_patience_ms);
    if (sides == frame_sides{})
        return std::nullopt;
    return sides;
}

} // namespace

void take_the_compositors_title_bar()
{
    GdkDisplay* display = gtk().display_get_default();
    if (gtk().wayland && is_a(display, gtk().wayland_display_get_type())
        && gtk().wayland_display_prefers_ssd(display))
        gtk().object_set(gtk().settings_get_default(), "gtk-dialogs-use-header", FALSE, nullptr);
}

// GTK centres the window it draws, and the window manager then adds its
// frame around it, most of it above: the frame lay half a title bar low.
// Where the window manager says how large its frame will be, GTK's place is
// moved by half of it, and the frame's corner goes there. Where it does not
// say, or says nothing but an empty frame, it is asked to keep the window's
// centre where GTK put it, and to put the frame's centre there (centre
// gravity, as the X conventions have it): a window that truly gets no frame
// stays where GTK put it, however the window manager reads gravity. Not
// both ways everywhere: a window manager may read centre gravity otherwise
// for a frame it has announced, as Openbox does.
void centre_the_frame(GtkWindow* window)
{
    GdkDisplay* display = gtk().display_get_default();
    if (!gtk().x11 || !is_a(display, gtk().x11_display_get_type()))
        return; // on Wayland the compositor places the window
    gtk().widget_realize(reinterpret_cast<GtkWidget*>(window));
    const auto sides = estimated_frame(window);
    if (!sides) {
        gtk().window_set_gravity(window, GDK_GRAVITY_CENTER);
        return;
    }
    const auto [left, right, top, bottom] = *sides;
    gint x = 0;
    gint y = 0;
    gtk().window_get_position(window, &x, &y);
    gtk().window_move(window, x - static_cast<gint>((left + right) / 2),
        y - static_cast<gint>((top + bottom) / 2));
}
