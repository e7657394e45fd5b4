"""LXQt as Debian runs it: xfwm4 as its window manager (Debian's lxqt package
depends on it), the session's environment as startlxqt sets it (the desktop
named LXQt, LXQt's Qt platform theme, LXQt's defaults among the
configuration folders), and no settings daemon: LXQt hands GTK no style. The
terminal is LXQt's, qterminal. xfwm4 draws the frame and its title bar, a
menu button at its left end, and minimise, maximise and close at its right."""
import configparser
import contextlib
import os

from desktop import TerminalProgram
from x11 import X11Desktop, window_manager

QTERMINAL = TerminalProgram(command=("qterminal", "-e"), app="qterminal")

# The palette LXQt's appearance settings copy into the user's lxqt.conf as
# the user picks it, with the theme of the same name.
PALETTES = "/usr/share/lxqt/palettes"


class LXQt(X11Desktop):
    name = "lxqt"
    terminal = QTERMINAL
    title_buttons = (1, 3)


def set_dark_style(env, dark):
    """As LXQt's appearance settings set it in the user's lxqt.conf: the
    palette "Dark" and the theme "dark"; back to light, LXQt's own defaults
    again, theme and palette, as before the user chose any."""
    path = os.path.join(env["XDG_CONFIG_HOME"], "lxqt", "lxqt.conf")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    settings = configparser.ConfigParser(interpolation=None)
    settings.optionxform = str  # LXQt's keys keep their case
    settings.read(path)
    settings.remove_section("Palette")
    if not settings.has_section("General"):
        settings.add_section("General")
    if dark:
        palette = configparser.ConfigParser(interpolation=None)
        palette.optionxform = str
        palette.read(os.path.join(PALETTES, "Dark"))
        settings["Palette"] = palette["Palette"]
        settings["General"]["theme"] = "dark"
    else:
        settings.remove_option("General", "theme")
    # Written whole and then put in place, as QSettings saves it: the
    # theme's watch never reads half a file.
    with open(path + ".new", "w") as f:
        settings.write(f, space_around_delimiters=False)
    os.replace(path + ".new", path)


@contextlib.contextmanager
def session():
    with window_manager(["xfwm4", "--sm-client-disable"], "xfwm4", XDG_CURRENT_DESKTOP="LXQt",
                        QT_QPA_PLATFORMTHEME="lxqt", XDG_MENU_PREFIX="lxqt-",
                        XDG_CONFIG_DIRS="/etc:/etc/xdg:/usr/share") as env:
        yield LXQt(env)
