// The desktop's appearance for the GTK box: the dark style the settings
// portal reports, asked before the box is first drawn, so that it never
// flashes light on a dark desktop, and followed while it is open.
#pragma once

#include <gio/gio.h>

// Follows the desktop's colour scheme while it lives, once started by
// watch_color_scheme: read once, then kept up to date by the portal's
// signal, so that the open box turns with it.
struct color_scheme_watch {
    GDBusConnection* bus = nullptr;
    GCancellable* cancellable = nullptr;
    guint subscription = 0;
    const char* method = "ReadOne";
    bool answered = false;

    color_scheme_watch() = default;
    color_scheme_watch(const color_scheme_watch&) = delete;
    color_scheme_watch& operator=(const color_scheme_watch&) = delete;
    ~color_scheme_watch();
};

// Needs GTK up. Returns once the portal has answered, or after at most a
// tenth of a second.
void watch_color_scheme(color_scheme_watch& watch);
