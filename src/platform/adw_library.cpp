// Opens libadwaita and fills the table of its functions from the lists in the header.
#include "adw_library.hpp"

#include <dlfcn.h>

namespace {

adw_api table{};

bool open_and_resolve()
{
    // Never closed: GTK registers exit handlers and cannot be unloaded.
    // Bound lazily for the reason GTK 3 is (gtk_library.cpp).
    void* library = dlopen(adw_library_name, RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    // GTK 4, GLib, GObject and GIO are found through libadwaita's handle, which
    // reaches the libraries it depends on.
    bool all = dlsym(library, adw_box_mark) != nullptr;
#define VESK7_RESOLVE(prefix, name) all = resolve(library, table.name, #prefix #name) && all;
#define VESK7_RESOLVE_TYPED(prefix, name, result, parameters) VESK7_RESOLVE(prefix, name)
    VESK7_GLIB_FUNCTIONS(VESK7_RESOLVE)
    VESK7_GOBJECT_FUNCTIONS(VESK7_RESOLVE)
    VESK7_GIO_FUNCTIONS(VESK7_RESOLVE)
    VESK7_GTK4_FUNCTIONS(VESK7_RESOLVE_TYPED)
    VESK7_ADW_FUNCTIONS(VESK7_RESOLVE_TYPED)
#undef VESK7_RESOLVE_TYPED
#undef VESK7_RESOLVE
#define VESK7_RESOLVE_ANY(prefix, name, result, parameters)                                        \
    resolve(library, table.name, #prefix #name);
    VESK7_GTK4_OPTIONAL_FUNCTIONS(VESK7_RESOLVE_ANY)
#undef VESK7_RESOLVE_ANY
    return all;
}

} // namespace

bool load_adw()
{
    static const bool loaded = open_and_resolve();
    return loaded;
}

const adw_api& adw()
{
    return table;
}
