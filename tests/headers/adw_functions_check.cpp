// The GTK 4 and libadwaita functions the GNOME box types by hand
// (src/platform/adw_functions.hpp), built against the toolkits' own headers:
// a result or a parameter typed otherwise in a list fails this file's build.
#include <adwaita.h>

#include <type_traits>

#include "adw_functions.hpp"

// The box calls the message dialog on purpose (Orca reads it whole), though
// libadwaita 1.6 deprecated it: naming it and its functions is no warning here.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// The lists' opaque types are the headers' own here.
namespace adw_types {
using ::AdwMessageDialog;
using ::GtkAccessible;
using ::GtkWidget;
using ::GtkWindow;
#if GTK_CHECK_VERSION(4, 10, 0)
using ::GtkAccessiblePlatformState;
#else
enum GtkAccessiblePlatformState {}; // older than the function: nothing to hold it against
#endif
} // namespace adw_types

// Every release the box is built on has these: each must be declared, and
// exactly as listed.
#define VESK7_AS_DECLARED(prefix, name, result, parameters)                                        \
    static_assert(std::is_same_v<decltype(&prefix##name), result(*) parameters>,                   \
        #prefix #name " is not typed as its toolkit's header declares it");
VESK7_GTK4_FUNCTIONS(VESK7_AS_DECLARED)
VESK7_ADW_FUNCTIONS(VESK7_AS_DECLARED)
#undef VESK7_AS_DECLARED

// Newer than some headers the box is built with: each is declared again as
// listed, which, where the header declares it otherwise, is a conflicting
// declaration of a C function. Where the header is older than the function
// there is nothing to hold it against; the newer release's build checks it.
#define VESK7_DECLARED_AGAIN(prefix, name, result, parameters)                                     \
    extern "C" result prefix##name parameters;
VESK7_GTK4_OPTIONAL_FUNCTIONS(VESK7_DECLARED_AGAIN)
#undef VESK7_DECLARED_AGAIN

// The values the box names, as GTK numbers them.
#if GTK_CHECK_VERSION(4, 10, 0)
static_assert(adw_values::platform_state_focused == GTK_ACCESSIBLE_PLATFORM_STATE_FOCUSED);
static_assert(adw_values::platform_state_active == GTK_ACCESSIBLE_PLATFORM_STATE_ACTIVE);
#endif
