// The desktop's appearance for the GTK box: the dark style the settings
// portal reports, asked before GTK starts, so that the theme is loaded once,
// in the variant the desktop prefers, and followed while the box is open.
#pragma once

#include <optional>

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
    bool gtk_started = false;
    std::optional<bool> dark = std::nullopt; // the portal's last word

    color_scheme_watch() = default;
    color_scheme_watch(const color_scheme_watch&) = delete;
    color_scheme_watch& operator=(const color_scheme_watch&) = delete;
    ~color_scheme_watch();
};

// Before GTK starts. Returns once the portal has answered, or after at most
// a tenth of a second.
void watch_color_scheme(color_scheme_watch& watch);

// Once GTK has started: the answer, and each change from now on, is set on
// GTK's settings where it differs from them.
void follow_from_now_on(color_scheme_watch& watch);
