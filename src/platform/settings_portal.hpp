// The desktop's settings portal, as both toolkit backends ask it for the
// colour scheme before their toolkit starts.
#pragma once

namespace settings_portal {

constexpr const char* name = "org.freedesktop.portal.Desktop";
constexpr const char* path = "/org/freedesktop/portal/desktop";
constexpr const char* interface = "org.freedesktop.portal.Settings";
constexpr const char* appearance = "org.freedesktop.appearance";
constexpr const char* color_scheme_key = "color-scheme";
// How long a box waits for the portal before it is first drawn: a running
// portal answers within a few milliseconds, and a person starts to notice a
// delay at about a tenth of a second.
constexpr unsigned patience_ms = 100;

} // namespace settings_portal
