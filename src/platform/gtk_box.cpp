// The graphical backend: a GTK 3 message dialog, where the environment
// names a display and GTK can be opened (see gtk_library.hpp).
#include <cstdlib>
#include <string>

#include "backends.hpp"
#include "gtk_appearance.hpp"
#include "gtk_frame.hpp"
#include "gtk_library.hpp"
#include "known_notes.hpp"
#include "registry_watch.hpp"
#include "session_bus.hpp"
#include "user_folders.hpp"
#include "user_locale.hpp"

namespace {

bool names_a_display()
{
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

// Notes that say nothing the user can act on (known_notes.hpp). Bare X
// servers have no accessibility bus, and the bridge warns of it on every
// start. Where the runtime folder cannot be written (a session without one),
// dconf, through which GDK reads the desktop's settings on Wayland, says
// again and again that it cannot keep its state there, though it still
// reads them; it logs structured messages, which only a writer sees.
constexpr const char* known_notes[] = {"accessibility bus", "unable to create directory"};

void hide_known_notes()
{
    hide_notes<&gtk>(known_notes);
}

// GTK sets the user's locale as it starts; where the C library lacks it,
// GTK warns on stderr and goes on in the "C" locale. Trying it first keeps
// that outcome without the warning, and a locale that exists still applies.
void set_locale_quietly()
{
    if (!set_user_locale())
        gtk().disable_setlocale();
}

// A message box needs no GPU, and GTK 3 draws this one with cairo either
// way. Without GDK_GL, GDK on X11 loads the GL driver as it starts (Mesa's,
// LLVM behind it where there is no GPU) to choose its visuals, and leaves
// its choice on the root window for the programs after it; but the X server
// forgets it once its last client has gone, so where vesk7 is alone on its
// display every box paid three times the memory for it (bench/). A setting
// of the user's own stands.
void draw_without_gl()
{
    setenv("GDK_GL", "disable", 0);
}

// For registry_watch: the window's activation and its focus, as the bridge
// tells them once it has learnt who listens.
void tell_of_activation(void* dialog)
{
    auto* window = static_cast<GtkWindow*>(dialog);
    if (!gtk().window_is_active(window))
        return;
    gtk().signal_emit_by_name(
        gtk().widget_get_accessible(reinterpret_cast<GtkWidget*>(window)), "activate");
    if (GtkWidget* focus = gtk().window_get_focus(window))
        gtk().signal_emit_by_name(
            gtk().widget_get_accessible(focus), "state-change::focused", "focused", TRUE);
}

} // namespace

bool gtk_box(box_content box)
{
    if (!names_a_display() || !load_gtk())
        return false;
    only_folders_that_are_paths();
    never_start_a_bus();
    draw_without_gl();
    hide_known_notes();
    set_locale_quietly();
    // Desktops match a window to its desktop entry, and so to its name and
    // icon, by the program's name: the app id on Wayland, WM_CLASS on X11.
    // GTK reads it as it starts.
    gtk().set_prgname(VESK7_APP_ID);
    color_scheme_watch watch;
    watch_color_scheme(watch);
    // The command line is not handed over: arguments change nothing.
    if (!gtk().init_check(nullptr, nullptr))
        return false;
    follow_from_now_on(watch);
    take_the_compositors_title_bar();

    // GTK_MESSAGE_OTHER: no icon. The text goes through "%s", never as a format.
    GtkWidget* dialog = gtk().message_dialog_new(
        nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", box.text);
    auto* window = reinterpret_cast<GtkWindow*>(dialog);
    gtk().window_set_title(window, box.caption);
    // The window's icon for task switchers (_NET_WM_ICON), from the icon
    // theme; where it is not installed the window simply has none.
    gtk().window_set_icon_name(window, VESK7_APP_ID);
    gtk().window_set_position(window, GTK_WIN_POS_CENTER);
    // Wide enough that a window manager need not cut a short caption.
    gtk().window_set_default_size(window, 260, -1);
    // Enter and Space press the focused button; Escape and the close button close.
    gtk().widget_grab_focus(gtk().dialog_add_button(reinterpret_cast<GtkDialog*>(dialog),
        toolkit_button_label([](const char* id) { return gtk().dgettext("gtk30", id); }).c_str(),
        GTK_RESPONSE_OK));
    // Once the window has all it shows, and so its size.
    centre_the_frame(window);
    {
        const registry_watch<&gtk> watch{&tell_of_activation, window};
        gtk().dialog_run(reinterpret_cast<GtkDialog*>(dialog));
    }
    gtk().widget_destroy(dialog);
    // Let the window vanish from the screen before the caller goes on.
    while (gtk().events_pending())
        gtk().main_iteration();
    return true;
}
