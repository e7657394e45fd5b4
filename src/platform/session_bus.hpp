// What both toolkit backends (GTK 3, GTK 4) do about the session bus before
// their toolkit starts.
#pragma once

#include <cstdlib>
#include <string>

#include <unistd.h>

// Where no session bus is named, the toolkit's accessibility bridge and GLib
// would each start one of their own (dbus-launch), which outlives vesk7 with
// the accessibility services it starts in turn. Naming the user's own bus
// socket, the one both would look for first, keeps them from that: where it
// is missing the connection fails at once. A screen reader that announces
// its bus on the X display is still found, since that is read before the
// session bus.
inline void never_start_a_bus()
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
