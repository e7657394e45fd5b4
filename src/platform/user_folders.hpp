// What every toolkit backend (GTK 3, GTK 4, Qt) makes of the user's folders
// before its toolkit starts, decided here once. GLib and Qt take HOME and the
// XDG folders' variables as they are: a relative one lies in the working
// folder, where the toolkits, dconf, KDE's theme and fontconfig would then
// read their settings and write theirs (dconf's <runtime>/dconf/user first
// of all).
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

inline bool is_absolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

// XDG_RUNTIME_DIR where it is a path, else (not set, as under su or some ssh
// sessions, or not a path, which the base directory rules say to ignore)
// the session's own, /run/user/<uid>, which pam_systemd names.
inline std::string runtime_folder()
{
    const char* named = std::getenv("XDG_RUNTIME_DIR");
    return is_absolute(named) ? std::string{named} : "/run/user/" + std::to_string(geteuid());
}

inline bool is_folder(const std::string& path)
{
    struct stat status { };
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Whether `folder` is a folder a program may write in, or may make: not on
// a read-only home, say.
inline bool may_write(const std::string& folder)
{
    if (access(folder.c_str(), F_OK) == 0)
        return is_folder(folder) && access(folder.c_str(), W_OK | X_OK) == 0;
    const std::string above = folder.substr(0, folder.rfind('/'));
    return access(above.empty() ? "/" : above.c_str(), W_OK | X_OK) == 0;
}

// The entries of a colon-separated list of folders that are paths.
inline std::vector<std::string> paths_in(const std::string& list)
{
    std::vector<std::string> kept;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string entry = list.substr(start, end - start);
        if (is_absolute(entry.c_str()))
            kept.push_back(std::move(entry));
        start = end + 1;
    }
    return kept;
}

// The same list with only those entries.
inline std::string only_paths(const std::string& list)
{
    std::string kept;
    for (const std::string& entry : paths_in(list))
        kept += (kept.empty() ? "" : ":") + entry;
    return kept;
}

// A folder variable that is not a path is ignored, as the base directory
// rules say, and so is a HOME that is none: GLib then takes its defaults
// (the folders in the passwd entry's home, /usr/share, /etc/xdg). A runtime
// folder that is not named as a path is the session's own where that is
// there, so that dconf keeps its state where the desktop's other programs
// keep theirs, and GDK may reach the compositor; where it is not, GLib's
// own fallback (the cache folder). A path the user set stands, there or not.
inline void only_folders_that_are_paths()
{
    for (const char* name :
        {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && !is_absolute(value))
            unsetenv(name);
    }
    for (const char* name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
        const char* value = std::getenv(name);
        if (value == nullptr)
            continue;
        const std::string kept = only_paths(value);
        if (kept.empty())
            unsetenv(name);
        else if (kept != value)
            setenv(name, kept.c_str(), 1);
    }
    if (is_absolute(std::getenv("XDG_RUNTIME_DIR")))
        return;
    if (is_folder(runtime_folder()))
        setenv("XDG_RUNTIME_DIR", runtime_folder().c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}
