"""A private headless sway for the Wayland tests, and the ways a person meets a
window there: keys, the compositor's close request, a screenshot."""
import contextlib
import glob
import json
import os
import subprocess
import tempfile

from harness import NOBODY, REAL_ROOT, as_non_root, headless_env, stop, wait_for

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
def headless_sway():
    """Starts a private headless sway and yields the environment its clients
    need: no DISPLAY, WAYLAND_DISPLAY as the socket's path, SWAYSOCK, and a
    runtime directory of their own. A virtual keyboard is in place first, or
    the first key press can be lost."""
    with tempfile.TemporaryDirectory() as runtime_dir, \
            tempfile.TemporaryDirectory() as client_runtime_dir, \
            tempfile.TemporaryFile() as log:
        if REAL_ROOT:
            os.chown(runtime_dir, NOBODY, NOBODY)  # mode 0700 already
        sway = _start_compositor(runtime_dir, log)
        keyboard = None
        try:
            def sockets():
                if sway.poll() is not None:
                    log.seek(0)
                    raise RuntimeError(f"sway exited with status {sway.returncode}:\n" +
                                       log.read().decode(errors="replace"))
                display = [p for p in glob.glob(os.path.join(runtime_dir, "wayland-*"))
                           if not p.endswith(".lock")]
                ipc = glob.glob(os.path.join(runtime_dir, "sway-ipc.*.sock"))
                return (display[0], ipc[0]) if display and ipc else None

            found = wait_for(sockets, 30, "sway's sockets")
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
            yield env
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


def wait_for_focused_toplevel(env, pid, timeout=30.0):
    """The compositor's node for the window of process `pid`, once it has the
    keyboard focus."""
    return wait_for(lambda: next((node for node in toplevels(env)
                                   if node["pid"] == pid and node["focused"]), None), timeout,
                    f"a focused window of process {pid}")


def press(env, key):
    subprocess.run(["wtype", "-k", key, "-k", "F24"], env=env, check=True)


def close(env, node):
    """Asks the window to close, as the compositor's close binding does."""
    subprocess.run(["swaymsg", f"[con_id={node['id']}]", "kill"], env=env, check=True,
                   capture_output=True)


def screenshot(env, path):
    subprocess.run(["grim", path], env=env, check=True)


def read_text(png, rect):
    """The lines of text that OCR reads in `rect` of the screenshot. Enlarged
    three times first: the dialog's small type reads reliably only then."""
    with tempfile.NamedTemporaryFile(suffix=".png") as region:
        geometry = f"{rect['width']}x{rect['height']}+{rect['x']}+{rect['y']}"
        subprocess.run(["convert", png, "-crop", geometry, "+repage", "-colorspace", "Gray",
                        "-resize", "300%", region.name], check=True)
        text = subprocess.run(["tesseract", region.name, "stdout"], capture_output=True,
                              text=True, check=True).stdout
    return [line.strip() for line in text.splitlines() if line.strip()]
