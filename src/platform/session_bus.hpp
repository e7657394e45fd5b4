// What both toolkit backends (GTK 3, GTK 4) do about the session bus before
// their toolkit starts.
#pragma once

#include <cstdlib>
#include <string>

#include "user_folders.hpp"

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
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime_folder() + "/bus").c_str(), 1);
}
