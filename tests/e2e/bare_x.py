"""An X server and nothing else: no window manager, so no frame, and no focus
but the one a test gives."""
import contextlib
import os

from harness import xvfb
from x11 import X11Desktop


class BareX(X11Desktop):
    name = "bare-x"
    window_manager = False
    focuses_new_windows = False
    draws_title_bars = False


@contextlib.contextmanager
def session():
    """A private Xvfb, with the test's own environment besides."""
    with xvfb() as display:
        yield BareX(dict(os.environ, DISPLAY=display))
