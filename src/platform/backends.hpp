// The Linux backends of MessageBoxA, tried in this order.
// Each returns true once it has shown the box and the user has dismissed it,
// false when it cannot show a box here.
#pragma once

bool gtk_box(const char* text, const char* caption);
bool tty_box(const char* text, const char* caption);
