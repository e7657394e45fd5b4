// The Linux backends of MessageBoxA, tried in this order.
// Each returns true once it has shown the box and the user has dismissed it,
// false when it cannot show a box here.
#pragma once

#include "box_content.hpp"

bool qt_box(box_content box);
bool adw_box(box_content box);
bool gtk_box(box_content box);
bool tty_box(box_content box);

// GTK 3 and GTK 4 register types of the same names: once adw_box has started
// GTK 4, also where GTK 4 then found no display it could open, GTK 3 cannot
// start in this process (it hangs). Loading GTK 4 without starting it is harmless.
bool gtk4_started();
