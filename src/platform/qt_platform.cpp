// Which platform Qt would start on, and whether it can: decided with Qt's
// own rules, the plugin files on disk, and a connection made to the display
// through the window system's own client library (libxcb, libwayland-client),
// opened with dlopen like the toolkits and let go again.
#include "qt_platform.hpp"

#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client-core.h>
#include <xcb/xcb.h>

#include "scoped_library.hpp"
#include "user_folders.hpp"

namespace {

// A function of a library opened here, typed from its header's declaration
// (F is its type, from decltype): nothing of the library is linked.
template <typename F>
F* find(void* library, const char* name)
{
    return reinterpret_cast<F*>(dlsym(library, name));
}

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::vector<std::string> split(const std::string& list, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = list.find(separator, start);
        parts.push_back(list.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Qt's list, as QGuiApplication makes it: QT_QPA_PLATFORM where it is set
// (a list separated by semicolons), else the session's type with xcb, Qt's
// default on Debian, after it. XDG_SESSION_TYPE=wayland is ignored on GNOME,
// which the Qt box never sees.
std::vector<std::string> platforms_qt_would_try()
{
    const std::string chosen = variable("QT_QPA_PLATFORM");
    if (!chosen.empty())
        return split(chosen, ';');
    const std::string session = variable("XDG_SESSION_TYPE");
    if (session == "wayland")
        return {"wayland", "xcb"};
    return {"xcb"};
}

bool x_display_answers()
{
    const scoped_library xcb{dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL)};
    if (xcb.handle == nullptr)
        return false;
    auto connect = find<decltype(xcb_connect)>(xcb.handle, "xcb_connect");
    auto has_error
        = find<decltype(xcb_connection_has_error)>(xcb.handle, "xcb_connection_has_error");
    auto disconnect = find<decltype(xcb_disconnect)>(xcb.handle, "xcb_disconnect");
    auto setup = find<decltype(xcb_get_setup)>(xcb.handle, "xcb_get_setup");
    auto screens = find<decltype(xcb_setup_roots_length)>(xcb.handle, "xcb_setup_roots_length");
    if (connect == nullptr || has_error == nullptr || disconnect == nullptr || setup == nullptr
        || screens == nullptr)
        return false;
    // The X server's answer to the connection, authorisation included, as
    // Qt's xcb plugin will ask it; and the screen DISPLAY names (:0.1), which
    // the server must have: Qt's connection fails on one it lacks, and Qt
    // then ends the program.
    int screen = 0;
    xcb_connection_t* connection = connect(nullptr, &screen);
    const bool answered = has_error(connection) == 0 && screen < screens(setup(connection));
    disconnect(connection);
    return answered;
}

bool wayland_display_answers()
{
    // A socket handed over by the compositor is taken by the first
    // connection: that must be Qt's.
    if (!variable("WAYLAND_SOCKET").empty())
        return true;
    const scoped_library wayland{dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL)};
    if (wayland.handle == nullptr)
        return false;
    auto connect = find<decltype(wl_display_connect)>(wayland.handle, "wl_display_connect");
    auto disconnect
        = find<decltype(wl_display_disconnect)>(wayland.handle, "wl_display_disconnect");
    if (connect == nullptr || disconnect == nullptr)
        return false;
    // A socket named without a path lies in the runtime folder, the one Qt
    // will be given: named whole here, libwayland-client never reads
    // XDG_RUNTIME_DIR, nor says on stderr that it is not set.
    std::string name = variable("WAYLAND_DISPLAY");
    if (name.empty())
        name = "wayland-0";
    if (name[0] != '/')
        name = runtime_folder() + "/" + name;
    // A path too long for a socket's address no connection can take, and
    // libwayland-client says so on stderr: neither it nor Qt is asked.
    if (name.size() >= sizeof(sockaddr_un::sun_path))
        return false;
    wl_display* display = connect(name.c_str());
    if (display == nullptr)
        return false;
    disconnect(display);
    return true;
}

} // namespace

bool qt_has_plugin(const qt_build& qt, const char* kind, const std::string& file)
{
    std::vector<std::string> folders;
    if (std::string{kind} == "platforms") {
        const std::string own = variable("QT_QPA_PLATFORM_PLUGIN_PATH");
        if (!own.empty())
            folders.push_back(own);
    }
    const std::string paths = variable("QT_PLUGIN_PATH");
    if (!paths.empty()) {
        for (const std::string& folder : split(paths, ':')) {
            if (!folder.empty())
                folders.push_back(folder + "/" + kind);
        }
    }
    folders.push_back(qt.qt_plugins + "/" + kind);
    for (const std::string& folder : folders) {
        if (access((folder + "/" + file).c_str(), R_OK) == 0)
            return true;
    }
    return false;
}

std::string qt_platform(const qt_build& qt)
{
    for (const std::string& entry : platforms_qt_would_try()) {
        // Options follow the name after a colon (xcb:option=value).
        const std::string name = entry.substr(0, entry.find(':'));
        bool usable = false;
        if (name == "xcb")
            usable = qt_has_plugin(qt, "platforms", "libqxcb.so") && x_display_answers();
        else if (name == "wayland" || name == "wayland-egl")
            usable = qt_has_plugin(qt, "platforms",
                         "libq" + name + (name == "wayland" ? "-generic" : "") + ".so")
                && wayland_display_answers();
        else
            return {}; // a platform Qt would take and vesk7 cannot vouch for
        if (usable)
            return entry;
        // Qt would try it and go on to the next; vesk7 goes on without trying.
    }
    return {};
}
