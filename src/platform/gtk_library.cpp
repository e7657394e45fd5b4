// Opens GTK and fills the table of its functions from the lists in the header.
#include "gtk_library.hpp"

#include <dlfcn.h>

namespace {

gtk_api table{};

bool open_and_resolve()
{
    // Never closed: GTK registers exit handlers and cannot be unloaded.
    // RTLD_LAZY: GTK itself is linked to bind at once, so a GTK that lacks
    // what it needs still fails here; about half the libraries below it are
    // not, and binding all their functions up front, used or not, cost each
    // box 2 M instructions.
    void* library = dlopen("libgtk-3.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    // GDK, GLib, GObject, GIO and libX11 are found through GTK's handle, which reaches
    // the libraries it depends on.
    bool all = true;
#define VESK7_RESOLVE(prefix, name) all = resolve(library, table.name, #prefix #name) && all;
    VESK7_GTK_LIBRARY(VESK7_RESOLVE)
#undef VESK7_RESOLVE
    // Each window system's group is all there or not used.
#define VESK7_RESOLVE_OPTIONAL(prefix, name)                                                       \
    found = resolve(library, table.name, #prefix #name) && found;
    bool found = true;
    VESK7_GDK_WAYLAND_FUNCTIONS(VESK7_RESOLVE_OPTIONAL)
    table.wayland = found;
    found = true;
    VESK7_GDK_X11_FUNCTIONS(VESK7_RESOLVE_OPTIONAL)
    table.x11 = found;
#undef VESK7_RESOLVE_OPTIONAL
    return all;
}

} // namespace

bool load_gtk()
{
    static const bool loaded = open_and_resolve();
    return loaded;
}

const gtk_api& gtk()
{
    return table;
}
