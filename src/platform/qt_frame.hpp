// The frame an X window manager will put around the Qt box, for placing it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

using frame_sides = std::array<uint32_t, 4>; // left, right, top, bottom, in pixels

// The window manager's estimate of the frame it will put around `window`
// (an X window not yet mapped), asked for with the Extended Window Manager
// Hints' _NET_REQUEST_FRAME_EXTENTS on DISPLAY; none where it offers none,
// gives none within a tenth of a second, or gives an empty one (which tells
// nothing).
std::optional<frame_sides> estimated_frame(unsigned long window); // Qt's WId
