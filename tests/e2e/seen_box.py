"""Which box a desktop's session shows, as assistive technology sees it: the
toolkit of vesk7's application on the session's accessibility bus, and the
box's texts and buttons. Read in a process of its own, started in the
session's environment, since pyatspi keeps the bus it first finds."""
import ctypes
import json
import os
import re
import subprocess
import sys

from harness import wait_for
from icons import APP_ID


def gnomes_own_box(env):
    """Whether vesk7 shows GNOME's own box in `env`: the desktop is named
    GNOME, libadwaita is 1.5 or later (it has AdwAlertDialog), as vesk7
    requires, and GSettings can serve it (settings_served)."""
    if "GNOME" not in env.get("XDG_CURRENT_DESKTOP", "").split(":"):
        return False
    try:
        new_enough = hasattr(ctypes.CDLL("libadwaita-1.so.0"), "adw_alert_dialog_new")
    except OSError:
        return False
    return new_enough and settings_served(env)


def _paths(value):
    return [entry for entry in value.split(":") if entry.startswith("/")]


def settings_served(env):
    """As vesk7 tells before it loads GNOME's box: GLib finds compiled
    settings schemas in a data folder of the system's or the user's, or in
    GSETTINGS_SCHEMA_DIR. Folders that are not paths are ignored, as by vesk7."""
    def value(name, default=""):  # a value that is no text (the display fuzz's) as a path
        return os.fsdecode(env.get(name, default))

    below = "glib-2.0/schemas/gschemas.compiled"
    data = _paths(value("XDG_DATA_DIRS")) or ["/usr/local/share", "/usr/share"]
    home = value("HOME")
    user = value("XDG_DATA_HOME")
    if not user.startswith("/"):
        user = f"{home}/.local/share" if home.startswith("/") else ""
    return (any(os.path.exists(os.path.join(folder, below)) for folder in data + _paths(user))
            or any(os.path.exists(os.path.join(folder, "gschemas.compiled"))
                   for folder in _paths(value("GSETTINGS_SCHEMA_DIR"))))


# Each Qt desktop's platform theme, by the name XDG_CURRENT_DESKTOP gives the
# desktop, in the order vesk7 asks for them: KDE's for Qt 5 (Plasma 5's,
# Plasma 6's) and for Qt 6, LXQt's for Qt 5 (LXQt 1) and Qt 6 (LXQt 2).
QT_THEMES = {
    "KDE": ("/usr/lib/x86_64-linux-gnu/qt5/plugins/platformthemes/KDEPlasmaPlatformTheme.so",
            "/usr/lib/x86_64-linux-gnu/qt5/plugins/platformthemes/KDEPlasmaPlatformTheme5.so",
            "/usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/KDEPlasmaPlatformTheme6.so"),
    "LXQt": ("/usr/lib/x86_64-linux-gnu/qt5/plugins/platformthemes/libqtlxqt.so",
             "/usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/libqtlxqt.so"),
}


def qt_desktops_own_box(env):
    """The Qt desktop whose own box vesk7 shows in `env` ("KDE", "LXQt"), or
    None: the first named that is a Qt desktop, where its platform theme is
    installed for a Qt, as vesk7 requires (its plugins are built wherever the
    tests are)."""
    named = env.get("XDG_CURRENT_DESKTOP", "").split(":")
    desktop = next((name for name in QT_THEMES if name in named), None)
    if desktop is None or not any(os.path.exists(theme) for theme in QT_THEMES[desktop]):
        return None
    return desktop


def without_button_icon(lines, label="OK"):
    """The lines OCR read of a box, less the icon KDE's and LXQt's themes
    draw on a standard button ("✓ OK"), which OCR reads as up to three stray
    characters before the label (the check mark, the edge of the button's
    focus frame), with or without a space, on the last line, the button's."""
    last = "".join(lines[-1].split()) if lines else ""
    if last.endswith(label) and len(last) - len(label) <= 3:
        return lines[:-1] + [label]
    return lines


def toolkit_of(pid):
    """Which toolkit drew the box of process `pid`, from the libraries it has
    mapped: Qt 5 or 6 with KDE's or LXQt's platform theme, or GTK 3. Qt's box is on the
    accessibility bus only while a screen reader has turned accessibility
    on, as Qt's programs are: the mapped libraries tell it always."""
    # A mapped file's path may be any bytes (a folder named by a garbage variable).
    with open(f"/proc/{pid}/maps", errors="replace") as maps:
        mapped = maps.read()
    qt = re.search(r"/libQt([56])Widgets\.so", mapped)
    if qt and "/KDEPlasmaPlatformTheme" in mapped:
        return f"Qt {qt.group(1)} with KDE's theme"
    if qt and "/platformthemes/libqtlxqt.so" in mapped:
        return f"Qt {qt.group(1)} with LXQt's theme"
    return "GTK 3" if "/libgtk-3.so" in mapped else "neither"


def image_formats(pid):
    """The image-format plugins that process `pid` has mapped, by file name."""
    with open(f"/proc/{pid}/maps", errors="replace") as maps:
        return sorted({os.path.basename(line.split()[-1]) for line in maps
                       if "/imageformats/" in line})


def seen_box(env, timeout=10.0):
    """{"toolkit": (name, version), "role", "labels", "buttons"} of vesk7's
    box in the session of `env`, once it shows on the accessibility bus."""
    def look():
        out = subprocess.run([sys.executable, __file__, APP_ID], env=env, capture_output=True,
                             text=True, timeout=30, check=True).stdout
        return json.loads(out) or None
    return wait_for(look, timeout, "vesk7's box on the accessibility bus", 0.2)


def _print_box(app_id):
    import pyatspi
    from accessibility import accessible_tree, contents
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != app_id:
            continue
        for node in accessible_tree(app):
            if node.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG):
                labels, buttons, _ = contents(node)
                # A button's own label (GTK 4 has one) is the button's name.
                print(json.dumps({"toolkit": [app.get_toolkit_name(), app.get_toolkit_version()],
                                  "role": node.getRoleName(), "title": node.name,
                                  "labels": [label for label in labels
                                             if label and label not in buttons],
                                  "buttons": buttons}))
                return
    print("null")


if __name__ == "__main__":
    _print_box(sys.argv[1])
