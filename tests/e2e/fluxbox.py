"""fluxbox, a classic window manager, on a private Xvfb with a session bus of
its own, in its own default configuration: its toolbar along the bottom of
the screen, which the work area leaves out, and a title bar with a button at
its left end and three at its right, close the last. It offers an estimate
of its frame (_NET_REQUEST_FRAME_EXTENTS) and never gives one."""
import contextlib

from x11 import KONSOLE, X11Desktop, window_manager


class Fluxbox(X11Desktop):
    name = "fluxbox"
    terminal = KONSOLE
    # Its default layout: stick; minimise, maximise and close.
    title_buttons = (1, 3)


@contextlib.contextmanager
def session():
    with window_manager(["fluxbox"], "fluxbox") as env:
        yield Fluxbox(env)
