"""A private X11 desktop run by GNOME's window manager: Xvfb, a session bus of
its own and mutter, all started and stopped by the test; and what a person
sees and does there: the active window, the frame, a click."""
import contextlib
import os
import re
import signal
import subprocess
import tempfile

from harness import DIES_WITH_TEST, visible_windows, wait_for, xvfb


def spawn(command, **options):
    """Starts `command` in a PID namespace of its own that ends with the test:
    whatever it starts in turn (a bus's activated services, a daemon that
    detaches) dies with it, an abort of the test included."""
    return subprocess.Popen([*DIES_WITH_TEST, "unshare", "--pid", "--fork", "--kill-child",
                             "--mount-proc", *command], **options)


def stop(process, grace=5.0):
    """Ends a process from spawn() and everything in its namespace: SIGTERM
    to its command first, then SIGKILL once `grace` has passed."""
    if process.poll() is None:
        with contextlib.suppress(OSError, ValueError, IndexError):
            with open(f"/proc/{process.pid}/task/{process.pid}/children") as children:
                os.kill(int(children.read().split()[0]), signal.SIGTERM)
        try:
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            process.kill()  # unshare's --kill-child then kills its command
            process.wait()


def private_environment(root, display):
    """The environment of a desktop session whose every per-user folder lies
    under `root`, and whose settings are the defaults, whatever the host's."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("XDG_", "DBUS_", "WAYLAND_", "AT_SPI_"))}
    env.update(DISPLAY=display, HOME=root, GSETTINGS_BACKEND="memory",
               # No system bus: the host's services (colord, logind) stay out
               # of the session; mutter and Orca run without them.
               DBUS_SYSTEM_BUS_ADDRESS=f"unix:path={root}/no-system-bus")
    for name in ("XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                 "XDG_STATE_HOME"):
        env[name] = os.path.join(root, name.lower())
        os.makedirs(env[name], mode=0o700)
    return env


def xprop(display, window, name):
    """The value of a window property as xprop prints it, or None when unset
    or unreadable (the window gone, the server not there yet)."""
    answer = subprocess.run(["xprop", "-display", display, *(["-root"] if window is None else
                                                            ["-id", str(window)]), name],
                            capture_output=True, text=True)
    # "NAME(TYPE) = value", or "NAME(WINDOW): window id # 0x…" for a window.
    match = re.match(r"[^(]*\(\w+\)(?: =|:) (.*)", answer.stdout.strip())
    return match.group(1) if answer.returncode == 0 and match else None


def _window_id(value):
    match = re.search(r"0x[0-9a-f]+", value or "")
    return int(match.group(), 16) if match else None


def window_manager_name(display):
    """The name the running EWMH window manager gives itself, once its check
    window is there; None before."""
    check = _window_id(xprop(display, None, "_NET_SUPPORTING_WM_CHECK"))
    if check is None or _window_id(xprop(display, check, "_NET_SUPPORTING_WM_CHECK")) != check:
        return None
    name = xprop(display, check, "_NET_WM_NAME")
    return name.strip('"') if name else None


def managed_window(display, title, pid=None, timeout=30.0):
    """The id of the window with exactly this title, of process `pid` if given,
    once the window manager manages it: its frame is not it. Mutter 48 (Debian
    13) draws frames in a client of its own, mutter-x11-frames, and each frame
    window carries the title of the window in it; mutter 43 (Debian 12) drew
    them itself, untitled. The window manager's list of its clients leaves
    frames out."""
    def managed():
        clients = re.findall(r"0x[0-9a-f]+", xprop(display, None, "_NET_CLIENT_LIST") or "")
        return next((window for window in visible_windows(display, title, pid)
                     if int(window) in {int(client, 16) for client in clients}), None)

    return wait_for(managed, timeout, f"a managed window titled {title!r}")


def active_window(display):
    """The window that has the keyboard focus by the window manager's word."""
    return _window_id(xprop(display, None, "_NET_ACTIVE_WINDOW"))


def title_bar(display, window):
    """The title bar of the frame around a client window, in root coordinates
    (x, y, width, height), from the client's own geometry and the
    _NET_FRAME_EXTENTS the window manager sets on it; None while it has none."""
    extents = xprop(display, window, "_NET_FRAME_EXTENTS")
    info = subprocess.run(["xwininfo", "-display", display, "-id", str(window)],
                          capture_output=True, text=True)
    if not extents or info.returncode != 0:
        return None
    left, right, top, _ = (int(n) for n in extents.split(","))
    number = {key: int(re.search(rf"{key}:\s+(-?\d+)", info.stdout).group(1))
              for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width")}
    if top == 0:
        return None
    return {"x": number["Absolute upper-left X"] - left,
            "y": number["Absolute upper-left Y"] - top,
            "width": number["Width"] + left + right, "height": top}


def click(display, x, y):
    """Moves the pointer there and clicks the first button, through XTEST."""
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"],
                   env=dict(os.environ, DISPLAY=display), check=True)


@contextlib.contextmanager
def mutter_desktop():
    """Xvfb with a session bus and mutter as its window manager, each private
    to the caller; yields the environment of the session's programs once
    mutter manages the screen, the pointer in the top left corner."""
    with xvfb() as display, tempfile.TemporaryDirectory(prefix="vesk7-mutter-") as root, \
            tempfile.TemporaryFile() as log:
        env = private_environment(root, display)
        bus = spawn(["dbus-daemon", "--session", "--nofork", "--print-address"], env=env,
                    stdout=subprocess.PIPE, stderr=log, text=True)
        mutter = None
        try:
            def failure(what):
                log.seek(0)
                return RuntimeError(f"{what}:\n" + log.read().decode(errors="replace"))

            env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
            if not env["DBUS_SESSION_BUS_ADDRESS"]:
                raise failure("the session bus did not start")
            mutter = spawn(["mutter", "--x11", "--replace", "--sm-disable"], env=env,
                           stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            try:
                wait_for(lambda: mutter.poll() is not None or window_manager_name(display), 30,
                         "mutter managing the screen", 0.1)
            except TimeoutError as error:
                raise failure(str(error)) from error
            if mutter.poll() is not None:
                raise failure("mutter ended before it managed the screen")
            # Xvfb starts with the pointer in the middle, where a centred
            # window appears: out of the way, it gives no window the focus.
            subprocess.run(["xdotool", "mousemove", "0", "0"], env=env, check=True)
            yield env
        finally:
            if mutter:
                stop(mutter)
            stop(bus)
            bus.stdout.close()
