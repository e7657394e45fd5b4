// The Qt box's images, in the plugin: SVG alone, read by Qt's own reader.
#pragma once

// From now on Qt looks for no more plugins, and reads one image format,
// SVG, through Qt's own SVG plugin, found where Qt would have found it;
// PNG, and the other formats built into Qt, it reads itself. Called once
// the box is shown, when every plugin its platform, theme, input method and
// style need is loaded.
void read_svg_images_alone();
