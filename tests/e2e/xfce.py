"""Xfce's window manager, xfwm4, as Xfce starts it, with xfsettingsd, which
hands the style chosen in Xfce's settings store (xfconf) to GTK; on a
private Xvfb with a session bus of its own, which starts xfconfd. LXQt runs
the same xfwm4 on Debian: its lxqt package depends on it. xfwm4 draws the
frame and its title bar, a menu button at its left end, and minimise,
maximise and close at its right."""
import contextlib
import subprocess

from x11 import KONSOLE, X11Desktop, window_manager


class Xfce(X11Desktop):
    name = "xfce"
    terminal = KONSOLE
    title_buttons = (1, 3)


def set_dark_style(env, dark):
    """As Xfce's Appearance settings set it: the theme's name in xfconf."""
    subprocess.run(["xfconf-query", "--channel", "xsettings", "--property", "/Net/ThemeName",
                    "--create", "--type", "string", "--set", "Adwaita-dark" if dark else "Adwaita"],
                   env=env, check=True, timeout=30)


@contextlib.contextmanager
def session():
    with window_manager(["xfwm4", "--sm-client-disable"], "xfwm4",
                        settings_daemon=["xfsettingsd", "--sm-client-disable"],
                        XDG_CURRENT_DESKTOP="XFCE") as env:
        yield Xfce(env)
