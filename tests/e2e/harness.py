"""What the end-to-end tests share: the program, its banner, and a private X server."""
import contextlib
import os
import subprocess
import time

VESK7 = os.environ.get("VESK7", "")
with open(os.environ["BANNER_FILE"], "rb") as f:
    BANNER = f.read()


def headless_env(**extra):
    """The test's environment with no display named, plus `extra`."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(extra)
    return env


@contextlib.contextmanager
def xvfb():
    """A private Xvfb on a display number it picks itself; yields the DISPLAY name."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        yield ":" + number
    finally:
        server.terminate()
        server.wait(timeout=10)


def find_window(display, title, timeout=30.0):
    """The id of a window with exactly this title, once it is mapped; None on timeout."""
    deadline = time.monotonic() + timeout
    env = dict(os.environ, DISPLAY=display)
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                               env=env, capture_output=True, text=True)
        if found.stdout.split():
            return found.stdout.split()[0]
        time.sleep(0.05)
    return None


def press(display, window, key):
    """Focuses the window and presses the key through XTEST, as a person would."""
    env = dict(os.environ, DISPLAY=display)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, check=True,
                   capture_output=True)
    subprocess.run(["xdotool", "key", key], env=env, check=True)


def wait_exit(process, timeout=10.0):
    """The exit status, or None if the process is still running after `timeout`."""
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
