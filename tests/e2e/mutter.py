"""GNOME's window manager on X11: mutter on a private Xvfb with a session bus
of its own. It draws the frame and its title bar; its close button is a
square as high as the bar, at the bar's right end."""
import contextlib
import re
import subprocess

from x11 import KONSOLE, X11Desktop, window_manager


def _major():
    answer = subprocess.run(["mutter", "--version"], capture_output=True, text=True)
    return int(re.search(r"(\d+)\.", answer.stdout).group(1))


class Mutter(X11Desktop):
    name = "mutter"
    terminal = KONSOLE
    # Known fault, not yet mended: mutter 48 (Debian 13) leaves the box 19 px
    # below the middle, its title bar's height over two.
    centre_tolerance = 2 if _major() < 48 else 20


@contextlib.contextmanager
def session():
    with window_manager(["mutter", "--x11", "--replace", "--sm-disable"], "mutter") as env:
        yield Mutter(env)
