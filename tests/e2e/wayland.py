"""sway on Wayland: a private headless sway, XWayland off. Keys go through
wtype's virtual keyboard, clicks through sway's own seat commands, close
requests and the windows through swaymsg, screenshots through grim."""
import contextlib
import glob
import json
import os
import subprocess
import tempfile

from desktop import CannotStart, Desktop, Window
from harness import NOBODY, REAL_ROOT, as_non_root, headless_env, server_log, stop, wait_for

# sway refuses to run as root, so the compositor runs as another user (see
# as_non_root); its clients (vesk7, wtype, grim, swaymsg) stay as they are.
KEYBOARD = 2  # the keyboard bit of a seat's capabilities


def swaymsg(env, *args):
    """What the compositor answers, as parsed JSON."""
    answer = subprocess.run(["swaymsg", "-r", *args], env=env, capture_output=True, check=True)
    return json.loads(answer.stdout)


def _start_compositor(runtime_dir, log):
    config = os.path.join(runtime_dir, "config")
    with open(os.open(config, os.O_WRONLY | os.O_CREAT, 0o644), "w") as f:
        f.write("xwayland disable\n")  # so that nothing passes through X by mistake
    env = {"PATH": os.environ["PATH"], "HOME": runtime_dir, "XDG_RUNTIME_DIR": runtime_dir,
           # No GPU here: a headless output drawn by pixman, no input devices.
           "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_HEADLESS_OUTPUTS": "1",
           "WLR_LIBINPUT_NO_DEVICES": "1"}
    return subprocess.Popen(
        as_non_root(["sway", "-c", config]), env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)


@contextlib.contextmanager
def session():
    """Starts a private headless sway and yields a Sway whose environment
    has what its clients need: no DISPLAY, WAYLAND_DISPLAY as the socket's
    path, SWAYSOCK, and a runtime directory of their own. A virtual keyboard
    is in place first, or the first key press can be lost."""
    with tempfile.TemporaryDirectory() as runtime_dir, \
            tempfile.TemporaryDirectory() as client_runtime_dir, \
            server_log("sway") as log:
        if REAL_ROOT:
            os.chown(runtime_dir, NOBODY, NOBODY)  # mode 0700 already
        sway = _start_compositor(runtime_dir, log)
        keyboard = None
        try:
            def sockets():
                if sway.poll() is not None:
                    raise CannotStart(f"sway exited with status {sway.returncode}", log)
                display = [p for p in glob.glob(os.path.join(runtime_dir, "wayland-*"))
                           if not p.endswith(".lock")]
                ipc = glob.glob(os.path.join(runtime_dir, "sway-ipc.*.sock"))
                return (display[0], ipc[0]) if display and ipc else None

            try:
                found = wait_for(sockets, 30, "sway's sockets")
            except TimeoutError as error:
                raise CannotStart(str(error), log) from None
            # GTK needs a runtime directory even when WAYLAND_DISPLAY is a path.
            env = headless_env(WAYLAND_DISPLAY=found[0], SWAYSOCK=found[1],
                               XDG_RUNTIME_DIR=client_runtime_dir)
            # GTK ignores a key from wtype's one-key keymap unless another key
            # follows, so every press ends with F24, and so does this one.
            keyboard = subprocess.Popen(["wtype", "-s", "3600000", "-k", "F24"], env=env)
            # swaymsg may fail while sway is still starting: that is "not yet".
            wait_for(lambda: any(seat["capabilities"] & KEYBOARD
                                 for seat in swaymsg(env, "-t", "get_seats")), 30,
                     "the virtual keyboard")
            yield Sway(env)
        finally:
            if keyboard:
                stop(keyboard)
            stop(sway)


def _nodes(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from _nodes(child)


def toplevels(env):
    """Every window the compositor shows."""
    return [node for node in _nodes(swaymsg(env, "-t", "get_tree")) if node.get("pid")]


def _rect(rect, within=None):
    rect = {key: rect[key] for key in ("x", "y", "width", "height")}
    if within:  # a window's rect is given from its container's corner
        rect.update(x=within["x"] + rect["x"], y=within["y"] + rect["y"])
    return rect


def _frame(node):
    """The window's rectangle with the title bar sway draws above it, if any
    (deco_rect, which sway gives from the container's parent)."""
    frame = _rect(node["rect"])
    bar = node["deco_rect"]["height"] if node.get("border") == "normal" else 0
    return dict(frame, y=frame["y"] - bar, height=frame["height"] + bar)


class Sway(Desktop):
    name = "sway"
    title_buttons = (0, 0)  # sway's title bar is the title alone

    def __init__(self, env):
        self.env = env

    def nodes(self):
        """The compositor's own view of every window it shows."""
        return toplevels(self.env)

    def windows(self):
        return [Window(id=node["id"], title=node["name"], app=node.get("app_id") or "",
                       pid=node["pid"], focused=node["focused"], frame=_frame(node),
                       client=_rect(node["window_rect"], node["rect"]))
                for node in self.nodes()]

    def screen(self):
        output = swaymsg(self.env, "-t", "get_outputs")[0]["rect"]
        return {"width": output["width"], "height": output["height"]}

    def title_bar(self, window):
        """Sway's title bar, above the window's rectangle, where sway draws
        one: for a window that asks for server-side decoration."""
        top = window.client["y"] - window.frame["y"]
        return dict(window.frame, height=top) if top > 0 else None

    def press(self, key, window=None):
        # GTK ignores a key from wtype's one-key keymap unless another follows.
        subprocess.run(["wtype", "-k", key, "-k", "F24"], env=self.env, check=True)

    def click(self, x, y):
        for command in (f"cursor set {x} {y}", "cursor press button1", "cursor release button1"):
            subprocess.run(["swaymsg", f"seat - {command}"], env=self.env, check=True,
                           capture_output=True)

    def close(self, window):
        """Asks the window to close, as the compositor's close binding does."""
        subprocess.run(["swaymsg", f"[con_id={window.id}]", "kill"], env=self.env, check=True,
                       capture_output=True)

    def screenshot_screen(self, path):
        subprocess.run(["grim", path], env=self.env, check=True)
