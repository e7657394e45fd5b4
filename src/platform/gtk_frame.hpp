// The frame around the GTK box: whose title bar it has, and where it lies.
// Each asks the window system what it prefers, never which desktop it is.
#pragma once

#include <gtk/gtk.h>

// Before the dialog is made. GTK 3 gives its dialogs a title bar of their
// own on Wayland, whatever the compositor prefers; where the compositor
// says it draws title bars, the box takes the compositor's instead.
void take_the_compositors_title_bar();

// Before the window is shown: its frame, not just what GTK draws inside it,
// in the middle of the screen. Nothing to do on Wayland, where the
// compositor places windows.
void centre_the_frame(GtkWindow* window);
