/* The Qt box's one entry point, shared by vesk7, which opens the plugin with
 * dlopen and looks the function up by VESK7_QT_ENTRY, and by the plugin
 * (qt_dialog.cpp), which defines it: a C function, so that no C++ name or
 * type crosses between them, taking the box's content as plain data. */
#ifndef VESK7_QT_ENTRY_H
#define VESK7_QT_ENTRY_H

#ifdef __cplusplus
extern "C" {
#endif

/* What the box says, from box_content.hpp, and the desktop's name for
 * vesk7. The strings are the caller's and live through the call. */
struct vesk7_qt_box {
    const char* caption;
    const char* text;
    /* The one button's label, shown as it is where toolkit_translates_label
     * is 0; otherwise the toolkit's own OK button is shown, in its own (or its
     * platform theme's) translation. */
    const char* button_label;
    int toolkit_translates_label;
    /* The desktop file's name without ".desktop": the app id, and the icon's name. */
    const char* app_id;
};

/* Starts Qt, shows the box modally and returns once it is dismissed: 1.
 * Called once, with a platform that vesk7 has checked Qt can start (see
 * qt_box.cpp); where Qt could not start it all the same, Qt itself ends the
 * process. The name carries the interface's version: a plugin of another
 * version is not found, and the box falls back. */
int vesk7_qt_box_1(const struct vesk7_qt_box* box);

#define VESK7_QT_ENTRY "vesk7_qt_box_1"

#ifdef __cplusplus
}
#endif

#endif
