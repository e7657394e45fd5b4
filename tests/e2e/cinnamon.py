"""Cinnamon's window manager, muffin, on X11, with Cinnamon's settings
daemon for XSETTINGS (csd-xsettings), which hands the style set in
Cinnamon's GSettings (org.cinnamon.desktop.interface) to GTK; on a private
Xvfb with a session bus of its own, the settings in a file of the session's
own. muffin draws the frame and its title bar, close at its right end."""
import contextlib
import subprocess

from x11 import KONSOLE, X11Desktop, window_manager


class Cinnamon(X11Desktop):
    name = "cinnamon"
    terminal = KONSOLE


def set_dark_style(env, dark):
    """As Cinnamon's Themes settings set it."""
    subprocess.run(["gsettings", "set", "org.cinnamon.desktop.interface", "gtk-theme",
                    "Adwaita-dark" if dark else "Adwaita"], env=env, check=True, timeout=30)


@contextlib.contextmanager
def session():
    with window_manager(["muffin", "--x11", "--replace", "--sm-disable"], "muffin",
                        settings_daemon=["csd-xsettings"],
                        XDG_CURRENT_DESKTOP="X-Cinnamon", GSETTINGS_BACKEND="keyfile") as env:
        yield Cinnamon(env)
