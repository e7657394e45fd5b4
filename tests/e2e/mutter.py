"""GNOME's window manager on X11: mutter on a private Xvfb with a session bus
of its own. It draws the frame and its title bar; its close button is a
square as high as the bar, at the bar's right end."""
import contextlib

from x11 import KONSOLE, X11Desktop, window_manager


class Mutter(X11Desktop):
    name = "mutter"
    terminal = KONSOLE


@contextlib.contextmanager
def session():
    with window_manager(["mutter", "--x11", "--replace", "--sm-disable"], "mutter") as env:
        yield Mutter(env)
