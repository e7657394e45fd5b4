"""Openbox, the window manager of LXQt and LXDE, on a private Xvfb with a
session bus of its own, in its own default configuration. It draws the frame
and its title bar, white on blue, the close button at the bar's right end."""
import contextlib

from x11 import KONSOLE, X11Desktop, window_manager


class Openbox(X11Desktop):
    name = "openbox"
    terminal = KONSOLE
    # Its default layout: the window's icon; minimise, maximise and close.
    title_buttons = (1, 3)


@contextlib.contextmanager
def session():
    with window_manager(["openbox", "--sm-disable"], "openbox") as env:
        yield Openbox(env)
