// The Qt backend's checks, made before Qt is loaded: Qt ends a program
// whose platform plugin cannot start (an abort, with a message on stderr),
// so vesk7 starts Qt only where it knows beforehand that it will start.
#pragma once

#include <string>
#include <vector>

// One Qt major version the box can be drawn with: its plugin's file, and
// the folder that Qt's own plugins (platforms, platform themes) live in.
struct qt_build {
    int major;
    std::string plugin; // vesk7-qt<major>.so, found beside vesk7 (see qt_box.cpp)
    std::string qt_plugins; // /usr/lib/<triplet>/qt<major>/plugins
};

// The platform Qt would take from QT_QPA_PLATFORM, or else from
// XDG_SESSION_TYPE with xcb as the fallback, as Qt chooses it: the first of
// its list that is xcb or wayland, whose plugin is installed and whose
// display accepts a connection now. Empty where there is none, or where the
// list names first a platform vesk7 cannot check (Qt would take that one).
// The entry is as written (options after a colon included).
std::string qt_platform(const qt_build& qt);

// Whether Qt's folders or QT_PLUGIN_PATH's hold the plugin `file` of `kind`
// (platforms, platformthemes).
bool qt_has_plugin(const qt_build& qt, const char* kind, const std::string& file);
