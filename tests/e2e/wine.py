"""Wine for the tests: the command that runs a Windows program, and a private
prefix for each Windows architecture. The prefixes stay in the user's cache
from one run to the next: making one takes up to a minute under emulation.

The 32-bit loader is an i386 program: on a kernel that runs no 32-bit code,
run the test under scripts/with-i386-binfmt."""
import contextlib
import fcntl
import os
import shutil
import subprocess

LOADERS = {"win32": "/usr/lib/wine/wine", "win64": "/usr/lib/wine/wine64"}
WINESERVER = "/usr/lib/wine/wineserver"
WINE_FONTS = "/usr/share/wine/fonts"
# Written once the prefix is made, naming how: a prefix without it is half
# made, and one made otherwise is out of date.
READY = ".vesk7-ready"
SETUP = "wineboot, Wine's fonts, frames drawn by Wine\n"


def prefix_dir(arch):
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache")
    return os.path.join(cache, "vesk7", f"wine{arch[3:]}-prefix")


def command(arch, *args):
    """The command that runs `args`, a Windows program and its arguments."""
    return [LOADERS[arch], *args]


def stop_server(variables):
    """Stops the wineserver of the prefix that `variables` name, and with it
    every process in that prefix."""
    env = dict(os.environ, **variables)
    for flag in ("-k", "-w"):  # no server, or no prefix yet, is no error here
        subprocess.run([WINESERVER, flag], env=env, stderr=subprocess.DEVNULL, timeout=60)


def _is_ready(path):
    try:
        with open(os.path.join(path, READY)) as ready:
            return ready.read() == SETUP
    except FileNotFoundError:
        return False


def _make(arch, variables):
    """A fresh prefix in place of whatever an interrupted run left."""
    stop_server(variables)
    shutil.rmtree(variables["WINEPREFIX"], ignore_errors=True)
    env = dict(os.environ, **variables)
    subprocess.run(command(arch, "wineboot", "--init"), env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    # Wine's own fonts, which Debian installs beside Wine but not into a new
    # prefix: Marlett draws the caption buttons.
    shutil.copytree(WINE_FONTS, os.path.join(variables["WINEPREFIX"], "drive_c", "windows",
                                             "Fonts"), dirs_exist_ok=True)
    # No window manager runs, so Wine draws the frames and title bars itself.
    subprocess.run(command(arch, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v",
                           "Decorated", "/d", "N", "/f"), env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    # Until wineboot's helpers have finished and the server has saved the registry.
    subprocess.run([WINESERVER, "--wait"], env=env, check=True, timeout=600)
    with open(os.path.join(variables["WINEPREFIX"], READY), "w") as ready:
        ready.write(SETUP)


@contextlib.contextmanager
def prefix(arch):
    """The Wine variables that run programs in the arch's prefix, made first if
    need be. The prefix is the caller's alone until the block ends, when its
    wineserver is stopped: a second test that wants it waits its turn."""
    path = prefix_dir(arch)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    # mscoree and mshtml off: Wine would otherwise offer to install Mono and Gecko.
    variables = {"WINEPREFIX": path, "WINEARCH": arch, "WINEDEBUG": "-all",
                 "WINEDLLOVERRIDES": "mscoree,mshtml="}
    with open(path + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not _is_ready(path):
            _make(arch, variables)
        try:
            yield variables
        finally:
            stop_server(variables)
