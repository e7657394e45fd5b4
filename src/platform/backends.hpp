// The Linux backends of MessageBoxA, tried in this order.
// Each returns true once it has shown the box and the user has dismissed it,
// false when it cannot show a box here.
#pragma once

#include "box_content.hpp"

bool adw_box(box_content box);
bool gtk_box(box_content box);
bool tty_box(box_content box);
