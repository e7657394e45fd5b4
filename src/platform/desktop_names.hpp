// The desktop the session names, as the desktop-specific backends ask it.
#pragma once

#include <cstdlib>
#include <string>

// XDG_CURRENT_DESKTOP is a colon-separated list of desktop names, matched
// whole and case-sensitively, as desktop entries read it ("ubuntu:GNOME").
inline bool desktop_named(const char* name)
{
    const char* names = std::getenv("XDG_CURRENT_DESKTOP");
    if (names == nullptr)
        return false;
    const std::string list = std::string{":"} + names + ":";
    return list.find(std::string{":"} + name + ":") != std::string::npos;
}
