"""What every X11 desktop shares: windows read from the X server (xprop,
xwininfo), keys and clicks through XTEST (xdotool), screenshots of the root
window; the private session a window manager runs in; and the terminal the
X11 window managers start vesk7 from."""
import contextlib
import os
import re
import subprocess

from desktop import CannotStart, Desktop, TerminalProgram, Window
from harness import (selection_owner, send_close_request, server_log, session_bus,
                     session_folder, spawn, stop, wait_for, x_screenshot, xvfb)

# The terminal the X11 window managers start vesk7 from. Not xterm: run as
# the root of a user namespace, as a normal user's tests are, xterm fails to
# hand its terminal to root's tty group and ends before its window maps.
KONSOLE = TerminalProgram(command=("konsole", "--separate", "-e"), app="konsole")


def xprop(display, window, *names):
    """{name: value} of the window's properties (the root window's for None),
    as xprop prints them, those unset or unreadable left out (the window
    gone, the server not there yet)."""
    answer = subprocess.run(["xprop", "-display", display,
                             *(["-root"] if window is None else ["-id", str(window)]), *names],
                            capture_output=True, text=True)
    values = {}
    # "NAME(TYPE) = value", or "NAME(WINDOW): window id # 0x…" for a window.
    for line in answer.stdout.splitlines():
        match = re.match(r"(\w+)\(\w+\)(?: =|:) (.*)", line)
        if match:
            values[match.group(1)] = match.group(2)
    return values


def _ids(value):
    return [int(found, 16) for found in re.findall(r"0x[0-9a-f]+", value or "")]


def window_manager_name(display):
    """The name the running EWMH window manager gives itself, once its check
    window is there; None before."""
    check = _ids(xprop(display, None, "_NET_SUPPORTING_WM_CHECK").get("_NET_SUPPORTING_WM_CHECK"))
    if not check or _ids(xprop(display, check[0], "_NET_SUPPORTING_WM_CHECK")
                         .get("_NET_SUPPORTING_WM_CHECK")) != check:
        return None
    return xprop(display, check[0], "_NET_WM_NAME").get("_NET_WM_NAME", "").strip('"') or None


def client_rect(display, window):
    """The window's own rectangle on the screen, or None once it is gone."""
    info = subprocess.run(["xwininfo", "-display", display, "-id", str(window)],
                          capture_output=True, text=True)
    if info.returncode != 0:
        return None
    number = {key: int(re.search(rf"{key}:\s+(-?\d+)", info.stdout).group(1))
              for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
    return {"x": number["Absolute upper-left X"], "y": number["Absolute upper-left Y"],
            "width": number["Width"], "height": number["Height"]}


def x_window(display, window, focused):
    """A Window from what the X server holds of it; None once it is gone."""
    values = xprop(display, window, "_NET_WM_NAME", "WM_NAME", "WM_CLASS", "_NET_WM_PID",
                   "_NET_FRAME_EXTENTS")
    client = client_rect(display, window)
    if client is None:
        return None
    title = re.match(r'"(.*)"$', values.get("_NET_WM_NAME") or values.get("WM_NAME") or '""')
    classes = re.findall(r'"([^"]*)"', values.get("WM_CLASS", ""))
    pid = values.get("_NET_WM_PID")
    left, right, top, bottom = (int(n) for n in values.get("_NET_FRAME_EXTENTS",
                                                           "0, 0, 0, 0").split(","))
    frame = {"x": client["x"] - left, "y": client["y"] - top,
             "width": client["width"] + left + right, "height": client["height"] + top + bottom}
    return Window(id=int(window), title=title.group(1) if title else "",
                  app=classes[0] if classes else "", pid=int(pid) if pid else None,
                  focused=focused, frame=frame, client=client)


class X11Desktop(Desktop):
    """An X server, with or without a window manager. With one, the windows
    are those it manages (_NET_CLIENT_LIST: a frame window is not one, though
    mutter 48's carry their clients' titles) and the focus is where it says
    (_NET_ACTIVE_WINDOW); without, every mapped top-level window, and the
    focus is the X server's."""
    window_manager = True

    def __init__(self, env):
        self.env = env
        self.display = env["DISPLAY"]

    def _window_ids(self):
        if self.window_manager:
            return _ids(xprop(self.display, None, "_NET_CLIENT_LIST").get("_NET_CLIENT_LIST"))
        found = subprocess.run(["xdotool", "search", "--maxdepth", "1", "--onlyvisible",
                                "--name", ""], env=self.env, capture_output=True, text=True)
        return [int(window) for window in found.stdout.split()]

    def _focused_id(self):
        if self.window_manager:
            active = _ids(xprop(self.display, None, "_NET_ACTIVE_WINDOW").get("_NET_ACTIVE_WINDOW"))
            return active[0] if active else None
        found = subprocess.run(["xdotool", "getwindowfocus"], env=self.env, capture_output=True,
                               text=True)
        return int(found.stdout) if found.returncode == 0 else None

    def windows(self):
        focused = self._focused_id()
        return [window for window in (x_window(self.display, window, window == focused)
                                      for window in self._window_ids()) if window]

    def screen(self):
        size = subprocess.run(["xdotool", "getdisplaygeometry"], env=self.env, check=True,
                              capture_output=True, text=True).stdout.split()
        return {"width": int(size[0]), "height": int(size[1])}

    def work_area(self):
        """Where the window manager says it is (_NET_WORKAREA, the first
        desktop's), else the whole screen."""
        area = xprop(self.display, None, "_NET_WORKAREA").get("_NET_WORKAREA")
        if not self.window_manager or not area:
            return super().work_area()
        x, y, width, height = (int(n) for n in area.split(",")[:4])
        return {"x": x, "y": y, "width": width, "height": height}

    def title_bar(self, window):
        """Above the window, as wide as it: the frame's side borders are not
        the bar's."""
        top = window.client["y"] - window.frame["y"]
        return dict(window.frame, x=window.client["x"], width=window.client["width"],
                    height=top) if top > 0 else None

    def press(self, key, window=None):
        if window is not None:
            subprocess.run(["xdotool", "windowfocus", "--sync", str(window.id)], env=self.env,
                           check=True, capture_output=True, timeout=30)  # --sync waits for ever otherwise
        subprocess.run(["xdotool", "key", key], env=self.env, check=True)

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"],
                       env=self.env, check=True)

    def close(self, window):
        """The close button, where the window manager draws it in the title
        bar (close_button), else the close request a window manager sends."""
        bar = self.title_bar(window)
        if bar is None:
            send_close_request(self.display, window.id)
        else:
            self.click(*self.close_button(bar))

    def close_button(self, bar):
        """The middle of the close button in this title bar: a square as high
        as the bar, at its right end, unless the window manager says else."""
        return bar["x"] + bar["width"] - bar["height"] // 2, bar["y"] + bar["height"] // 2

    def screenshot_screen(self, path):
        x_screenshot(self.display, path)


def private_environment(root, display):
    """The environment of a desktop session whose every per-user folder lies
    under `root`, and whose settings are the defaults, whatever the host's."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("XDG_", "DBUS_", "WAYLAND_", "AT_SPI_"))}
    env.update(DISPLAY=display, HOME=root, GSETTINGS_BACKEND="memory",
               # No system bus: the host's services (colord, logind) stay out
               # of the session; the desktops and Orca run without them.
               DBUS_SYSTEM_BUS_ADDRESS=f"unix:path={root}/no-system-bus")
    for name in ("XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                 "XDG_STATE_HOME"):
        env[name] = os.path.join(root, name.lower())
        os.makedirs(env[name], mode=0o700)
    return env


@contextlib.contextmanager
def _started(command, name, env, log, ready, what):
    """`command` running in the session until the context ends, once
    ready() holds; CannotStart with the log should it end or time out first."""
    try:
        process = spawn(command, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    except OSError as error:
        raise CannotStart(f"{name} cannot be started: {error}") from None
    try:
        try:
            wait_for(lambda: process.poll() is not None or ready(), 30, what, 0.1)
        except TimeoutError as error:
            raise CannotStart(str(error), log) from None
        if process.poll() is not None:
            raise CannotStart(f"{name} ended with status {process.returncode} before {what}", log)
        yield process
    finally:
        stop(process)


def holds_xsettings(display):
    """Whether a settings daemon holds the screen's XSETTINGS selection, as
    GTK looks for one, with its settings on its window."""
    owner = selection_owner(display, "_XSETTINGS_S0")
    return owner != 0 and "_XSETTINGS_SETTINGS" in xprop(display, owner, "_XSETTINGS_SETTINGS")


@contextlib.contextmanager
def window_manager(command, name, settings_daemon=None, **session):
    """Xvfb with a session bus and the window manager `command`, each private
    to the caller, and the desktop's `settings_daemon` (a command) where it
    has one, once it holds the screen's XSETTINGS; yields the environment of
    the session's programs once the window manager manages the screen, the
    pointer in the top left corner. `name` is the program's, for what is said
    should it not start; `session` adds to the session's environment."""
    with xvfb() as display, session_folder(f"vesk7-{name}-") as root, \
            server_log(name) as log, contextlib.ExitStack() as started:
        env = dict(private_environment(root, display), **session)
        env = started.enter_context(session_bus(env))
        started.enter_context(_started(command, name, env, log,
                                       lambda: window_manager_name(display),
                                       f"{name} managing the screen"))
        if settings_daemon:
            started.enter_context(_started(settings_daemon, settings_daemon[0], env, log,
                                           lambda: holds_xsettings(display),
                                           f"{settings_daemon[0]} holding the screen's settings"))
        # Xvfb starts with the pointer in the middle, where a centred
        # window appears: out of the way, it gives no window the focus.
        subprocess.run(["xdotool", "mousemove", "0", "0"], env=env, check=True)
        yield env
