// The Qt backend: Qt's message box, drawn through the desktop's own platform
// theme, where the desktop is a Qt one (KDE Plasma, LXQt). Qt is never
// linked into vesk7: the box lives in a plugin, one for each Qt major
// version (qt_dialog.cpp), opened with dlopen only once everything that can
// be known says Qt will start, and called through one C function
// (qt_entry.h) with the box's content.
#include <clocale>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <langinfo.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backends.hpp"
#include "desktop_names.hpp"
#include "qt_entry.h"
#include "qt_platform.hpp"
#include "scoped_fd.hpp"
#include "session_bus.hpp"
#include "user_folders.hpp"
#include "user_locale.hpp"

namespace {

// The folder vesk7's own program file lies in.
std::string program_folder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string program{path, static_cast<std::size_t>(length)};
    return program.substr(0, program.rfind('/'));
}

// A small file of the kernel's, whole; empty where it cannot be read. Read
// without iostreams, whose symbols every start of vesk7 would bind.
std::string kernel_file(const char* path)
{
    const scoped_fd file{open(path, O_RDONLY | O_CLOEXEC)};
    std::string text;
    char chunk[256];
    ssize_t got = 0;
    while (file.fd >= 0 && (got = read(file.fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(got));
    return text;
}

// The uid that the machine's root shows as where vesk7 runs in a user
// namespace that leaves it unmapped (rootless containers, the tests' own):
// the overflow uid, which files of every unmapped owner show as there.
// Elsewhere 0: the overflow uid is then nobody's own.
uid_t unmapped_root()
{
    const std::string map = kernel_file("/proc/self/uid_map");
    // Lines of three numbers: the first uid inside, the first outside, how many.
    const char* at = map.c_str();
    for (char* end = nullptr;; at = end) {
        std::strtol(at, &end, 10);
        if (end == at)
            break;
        const long outside = std::strtol(end, &end, 10);
        std::strtol(end, &end, 10);
        if (outside == 0)
            return 0; // root is root
    }
    return static_cast<uid_t>(
        std::strtol(kernel_file("/proc/sys/kernel/overflowuid").c_str(), nullptr, 10));
}

// Whether the file's group is its owner's own: the user's private group,
// named as the user, whose primary group it is, with no other member. Debian
// gives each user one and a umask of 002, so what a user builds is writable
// by that group, and so by no one else.
bool private_group(const struct stat& status)
{
    const passwd* owner = getpwuid(status.st_uid);
    if (owner == nullptr || owner->pw_gid != status.st_gid)
        return false;
    const std::string name = owner->pw_name;
    const group* own = getgrgid(status.st_gid);
    if (own == nullptr || name != own->gr_name)
        return false;
    for (char** member = own->gr_mem; *member != nullptr; ++member) {
        if (name != *member)
            return false;
    }
    return true;
}

// Whether others than the owner may write the file: its group, unless it is
// the owner's private group, or everyone.
bool others_write(const struct stat& status)
{
    return (status.st_mode & S_IWOTH) != 0
        || ((status.st_mode & S_IWGRP) != 0 && !private_group(status));
}

// Whether only root and the user running vesk7 can change what a plugin's
// path leads to: the file and every folder above it theirs, the file and
// its own folder writable by no one else, and a folder higher up writable
// by others only where it is sticky (/tmp), so that no other user can move
// what lies in it. Anyone who could write any of them could put code of
// theirs in vesk7.
bool only_ours(const std::string& path)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr)
        return false;
    const uid_t me = geteuid();
    const uid_t root = unmapped_root();
    std::string at = resolved;
    for (int depth = 0;; ++depth) {
        struct stat status { };
        if (stat(at.empty() ? "/" : at.c_str(), &status) != 0)
            return false;
        const bool owner_trusted
            = status.st_uid == 0 || status.st_uid == root || status.st_uid == me;
        if (!owner_trusted
            || (others_write(status) && (depth < 2 || (status.st_mode & S_ISVTX) == 0)))
            return false;
        if (at.empty())
            return true;
        at.erase(at.rfind('/'));
    }
}

// The plugin of a Qt major version, where it is installed: in the folder the
// package installs it in, found from the program's own folder so that an
// install tree in any prefix finds its own (VESK7_QT_PLUGIN_FOLDER, the path
// from bin to lib, set by cmake/linux.cmake), or beside the program, as in
// the build folder; and only where no other user could have put it there
// (only_ours). Unused where the build found no Qt (the arm64 build).
[[maybe_unused]] std::string installed_plugin(const std::string& folder, int major)
{
    if (folder.empty())
        return {};
    const std::string file = "vesk7-qt" + std::to_string(major) + ".so";
    for (const std::string& candidate :
        {folder + "/" VESK7_QT_PLUGIN_FOLDER "/" + file, folder + "/" + file}) {
        if (access(candidate.c_str(), R_OK) == 0)
            return only_ours(candidate) ? candidate : std::string{};
    }
    return {};
}

// The Qt desktops, by the name XDG_CURRENT_DESKTOP gives each.
enum class qt_desktop { none, kde, lxqt };

qt_desktop running_qt_desktop()
{
    if (desktop_named("KDE"))
        return qt_desktop::kde;
    if (desktop_named("LXQt"))
        return qt_desktop::lxqt;
    return qt_desktop::none;
}

// The desktop's platform theme for Qt, by its file. KDE's: Plasma 5's for
// Qt 5 (KDEPlasmaPlatformTheme.so), Plasma 6's for Qt 6 and for Qt 5
// (KDEPlasmaPlatformTheme6.so, KDEPlasmaPlatformTheme5.so). LXQt's has one
// name in each Qt's folder (LXQt 1 on Qt 5, LXQt 2 on Qt 6).
bool has_desktop_theme(qt_desktop desktop, const qt_build& qt)
{
    if (desktop == qt_desktop::lxqt)
        return qt_has_plugin(qt, "platformthemes", "libqtlxqt.so");
    const std::string versioned = "KDEPlasmaPlatformTheme" + std::to_string(qt.major) + ".so";
    return qt_has_plugin(qt, "platformthemes", versioned)
        || (qt.major == 5 && qt_has_plugin(qt, "platformthemes", "KDEPlasmaPlatformTheme.so"));
}

// The Qt major versions this vesk7 was built with a plugin for, each with
// its Qt's plugin folder (cmake/linux.cmake).
std::vector<qt_build> built()
{
    std::vector<qt_build> found;
    [[maybe_unused]] const std::string folder = program_folder();
#ifdef VESK7_QT6_PLUGINS
    found.push_back({6, installed_plugin(folder, 6), VESK7_QT6_PLUGINS});
#endif
#ifdef VESK7_QT5_PLUGINS
    found.push_back({5, installed_plugin(folder, 5), VESK7_QT5_PLUGINS});
#endif
    return found;
}

// The Qt of the running Plasma (KDE_SESSION_VERSION, 5 or 6) first, else the
// newer: the first whose plugin and the desktop's theme for it are installed.
bool choose_qt(qt_desktop desktop, qt_build& chosen)
{
    std::vector<qt_build> builds = built();
    const char* session = std::getenv("KDE_SESSION_VERSION");
    if (desktop == qt_desktop::kde && session != nullptr && std::string{session} == "5"
        && builds.size() == 2)
        std::swap(builds[0], builds[1]);
    for (const qt_build& qt : builds) {
        if (!qt.plugin.empty() && has_desktop_theme(desktop, qt)) {
            chosen = qt;
            return true;
        }
    }
    return false;
}

// Qt, like GLib, takes HOME and the XDG folders as they are; those that are
// not paths are ignored for it as for GTK (user_folders.hpp). HOME alone
// cannot be: without it Qt takes the root folder for home, not the passwd
// entry's. And a runtime folder that is missing Qt makes itself
// (runtime-<user> in /tmp). So Qt starts only where HOME, if set, is a path,
// and the runtime folder is there; the GTK box, which writes in none of
// them, is shown otherwise.
bool folders_qt_can_use()
{
    const char* home = std::getenv("HOME");
    return (home == nullptr || *home == '\0' || is_absolute(home)) && is_folder(runtime_folder());
}

// A message box needs no GPU, and Qt's X11 platform loads GL as it starts
// (Mesa's driver, LLVM's compiler behind it on a machine without a GPU):
// half the box's memory, and a good part of its time to map (bench/).
// Without GL integration Qt's widgets draw as before, in software. A
// choice the user made stands. KDE's theme tries a GL context as it starts,
// and Qt warns that there is none: where the user asked Qt to end at a
// warning (QT_FATAL_WARNINGS, a count or any other text), GL stays on.
void draw_without_gl()
{
    const char* fatal = std::getenv("QT_FATAL_WARNINGS");
    if (fatal != nullptr && *fatal != '\0') {
        char* end = nullptr;
        if (std::strtol(fatal, &end, 0) != 0 || *end != '\0')
            return;
    }
    setenv("QT_XCB_GL_INTEGRATION", "none", 0);
}

// GL, where Qt loads it (on Wayland, or where the user chose it), brings
// Mesa, which keeps compiled shaders in a cache folder; where that cannot be
// written (a read-only home) Mesa goes on without them, saying so on stderr.
// Told beforehand, it goes without them in silence. Mesa's folder is its own
// variable's where set (the user's choice stands), else XDG_CACHE_HOME's,
// else the .cache of the home the user's passwd entry names: not HOME's.
void no_shader_cache_where_none_can_be_kept()
{
    if (std::getenv("MESA_SHADER_CACHE_DIR") != nullptr
        || std::getenv("MESA_GLSL_CACHE_DIR") != nullptr)
        return;
    const char* named = std::getenv("XDG_CACHE_HOME");
    const passwd* user = getpwuid(getuid());
    const std::string folder = is_absolute(named) ? std::string{named}
        : user != nullptr                         ? std::string{user->pw_dir} + "/.cache"
                                                  : std::string{};
    if (folder.empty() || !may_write(folder))
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
}

// Qt 6 depends on a UTF-8 locale: where the user's has another character
// set ("C", where LANG is unset), Qt switches LC_CTYPE to the locale's UTF-8
// form, else to C.UTF-8, and warns that it did, which QT_FATAL_WARNINGS
// makes an abort. The same switch, made beforehand in the variables Qt
// reads (LC_ALL, which outranks LC_CTYPE, handed on to the other
// categories), leaves Qt the same locale and nothing to warn of.
void utf8_characters_as_qt6_would_choose()
{
    const std::string codeset = nl_langinfo(CODESET);
    if (codeset == "UTF-8" || codeset == "utf8")
        return;
    const std::string current = std::setlocale(LC_CTYPE, nullptr);
    for (const std::string& name :
        {current.substr(0, current.find_first_of(".@")) + ".UTF-8", std::string{"C.UTF-8"}}) {
        if (std::setlocale(LC_CTYPE, name.c_str()) == nullptr)
            continue;
        const char* all = std::getenv("LC_ALL");
        if (all != nullptr && *all != '\0') {
            for (const char* category :
                {"LC_COLLATE", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_PAPER",
                    "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
                setenv(category, all, 1);
            unsetenv("LC_ALL");
        }
        setenv("LC_CTYPE", name.c_str(), 1);
        return;
    }
}

// Where the user's configuration folder is not writable, KDE's settings
// library would tell the user so by starting kdialog, and wait for it:
// vesk7 starts no process, and the box writes no settings. Telling it the
// folder is read-only on purpose (as KDE's own variable for that says)
// leaves only the reading.
void never_warn_of_a_read_only_home()
{
    setenv("KDE_HOME_READONLY", "1", 0);
}

// Qt 6 asks the desktop portal, as it starts, which version of its
// screenshot interface it has (for a colour picker), in a call that would
// start the portal where it is not running: vesk7 starts no process. A
// message box uses no portal, so Qt is told not to use any.
void never_start_the_portal()
{
    setenv("QT_NO_XDG_DESKTOP_PORTAL", "1", 1);
}

// Qt takes KDE's theme for a desktop named KDE on its own; LXQt's only where
// QT_QPA_PLATFORMTHEME names it, as LXQt's session sets it. A theme the user
// named stands.
void theme_of(qt_desktop desktop)
{
    const char* named = std::getenv("QT_QPA_PLATFORMTHEME");
    if (desktop == qt_desktop::lxqt && (named == nullptr || *named == '\0'))
        setenv("QT_QPA_PLATFORMTHEME", "lxqt", 1);
}

} // namespace

bool qt_box(box_content box)
{
    qt_build qt;
    const qt_desktop desktop = running_qt_desktop();
    if (desktop == qt_desktop::none || !folders_qt_can_use() || !choose_qt(desktop, qt))
        return false;
    const std::string platform = qt_platform(qt);
    if (platform.empty())
        return false;
    // RTLD_NOW: a Qt that lacks what the plugin uses fails here, as a missing
    // one does, before any of Qt's code has run; the box then falls back.
    void* plugin = dlopen(qt.plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr)
        return false;
    auto* show = reinterpret_cast<decltype(&vesk7_qt_box_1)>(dlsym(plugin, VESK7_QT_ENTRY));
    if (show == nullptr)
        return false; // Qt loaded and never started: the other toolkits may still start
    // Only the platform that was checked: Qt would otherwise try one that
    // cannot start first, and say so on stderr.
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    theme_of(desktop);
    only_folders_that_are_paths();
    draw_without_gl();
    no_shader_cache_where_none_can_be_kept();
    never_warn_of_a_read_only_home();
    set_user_locale(); // Qt sets it again, and goes on in "C" where it fails
    if (qt.major == 6)
        utf8_characters_as_qt6_would_choose();
    never_start_the_portal();
    never_start_a_bus();
    const vesk7_qt_box content{box.caption, box.text, box_content::button_label,
        box_content::toolkit_translates_label ? 1 : 0, VESK7_APP_ID};
    // Qt is never unloaded: it registers exit handlers.
    return show(&content) != 0;
}
