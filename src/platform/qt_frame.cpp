// The X window manager's estimate of the box's frame, asked on a connection
// of the plugin's own through libxcb, as the GTK box asks it (gtk_frame.cpp).
#include "qt_frame.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

namespace {

// How long the box waits for the window manager's estimate of its frame,
// as the GTK box does: a person notices a delay at about a tenth of a second.
constexpr auto estimate_patience = std::chrono::milliseconds(100);

struct disconnect_xcb {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using xcb_link = std::unique_ptr<xcb_connection_t, disconnect_xcb>;

template <typename Reply>
struct free_reply {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply>
using reply_of = std::unique_ptr<Reply, free_reply<Reply>>;

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const reply_of<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr)};
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The 32-bit values of a window's property (of type `type`), none where it is unset.
std::vector<uint32_t> property(
    xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    const reply_of<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, type, 0, 1024), nullptr)};
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

// Whether `answered` holds by `until`, asked every 2 ms.
template <typename Answer>
bool answered_by(std::chrono::steady_clock::time_point until, Answer answered)
{
    while (!answered()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Whether the window Qt made is on the X server, where the window manager
// can find it. Qt has sent its request by the time winId() returns; it is
// waited for, not flushed by running Qt's loop, which would deliver what
// was posted to Qt before the box shows (the accessibility bridge's start,
// which waits on a registry that may be slow).
bool is_made(xcb_connection_t* connection, xcb_window_t window)
{
    const reply_of<xcb_get_geometry_reply_t> geometry{
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr)};
    return geometry != nullptr;
}

// The root window of the screen DISPLAY names; none where the server lacks it.
std::optional<xcb_window_t> root_of(xcb_connection_t* connection, int screen_number)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return std::nullopt;
    return screens.data->root;
}

// Whether the window manager offers a hint (in _NET_SUPPORTED).
bool offers(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t hint)
{
    const std::vector<uint32_t> supported
        = property(connection, root, atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    return hint != XCB_ATOM_NONE
        && std::find(supported.begin(), supported.end(), hint) != supported.end();
}

void send_to_window_manager(
    xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    xcb_send_event(connection, 0, root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

} // namespace

std::optional<frame_sides> estimated_frame(unsigned long id)
{
    // One patience for all of it: the window made, then the estimate given.
    const auto until = std::chrono::steady_clock::now() + estimate_patience;
    const auto window = static_cast<xcb_window_t>(id);
    int screen_number = 0;
    const xcb_link link{xcb_connect(nullptr, &screen_number)};
    xcb_connection_t* connection = link.get();
    if (xcb_connection_has_error(connection) != 0)
        return std::nullopt;
    const auto root = root_of(connection, screen_number);
    const xcb_atom_t request = atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    if (!root || !offers(connection, *root, request)
        || !answered_by(until, [&] { return is_made(connection, window); }))
        return std::nullopt;
    send_to_window_manager(connection, *root, window, request);
    const xcb_atom_t extents = atom(connection, "_NET_FRAME_EXTENTS");
    std::vector<uint32_t> sides;
    if (!answered_by(until,
            [&] {
                sides = property(connection, window, extents, XCB_ATOM_CARDINAL);
                return sides.size() == 4;
            })
        || sides == std::vector<uint32_t>(4, 0))
        return std::nullopt;
    return frame_sides{sides[0], sides[1], sides[2], sides[3]};
}
