"""Wine for the tests: the command that runs a Windows program, and a private
prefix for each Windows architecture. A ready prefix for each stays in the
user's cache from one run to the next, since making one takes up to a minute
under emulation. Each test writes to an overlay of its own on it, so no two
tests share a prefix or its wineserver, and none changes the cached one.

The 32-bit loader is an i386 program: on a kernel that runs no 32-bit code,
run the test under scripts/with-binfmt i386."""
import contextlib
import fcntl
import os
import re
import shutil
import subprocess
import tempfile

from harness import log_end, server_log, wait_for

# Wine 10.0 (Debian 13), its loader and its server alike, aborts at start with
# "free(): invalid pointer" whenever TMPDIR is set, even to /tmp; Wine 8.0
# (Debian 12) runs either way. So Wine runs without it, whatever the caller's
# environment.
WITHOUT_TMPDIR = ("env", "-u", "TMPDIR")
LOADERS = {"win32": "/usr/lib/wine/wine", "win64": "/usr/lib/wine/wine64"}
WINESERVER = (*WITHOUT_TMPDIR, "/usr/lib/wine/wineserver")
WINE_FONTS = "/usr/share/wine/fonts"
# Written once the prefix is made, naming how: a prefix without it is half
# made, and one made otherwise is out of date.
READY = ".vesk7-ready"
SETUP = "wineboot, Wine's fonts, frames drawn by Wine\n"
# Another run may be making the prefix: up to a minute or two under emulation.
LOCK_WAIT = 300
CACHE_FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                            "cache-folder")


def cached_prefix_dir(arch):
    """Where the ready prefix is kept: in the user's cache folder, as
    scripts/cache-folder names it (tests/isolated hands the caller's on)."""
    cache = subprocess.run([CACHE_FOLDER], check=True, capture_output=True, text=True).stdout
    return os.path.join(cache.rstrip("\n"), f"wine{arch[3:]}-prefix")


def command(arch, *args):
    """The command that runs `args`, a Windows program and its arguments."""
    return [*WITHOUT_TMPDIR, LOADERS[arch], *args]


def major_version(arch):
    """The arch's Wine's major version, from its own word: "wine-8.0 (Debian …)"."""
    said = subprocess.run(command(arch, "--version"), capture_output=True, text=True,
                          check=True, timeout=600).stdout
    return int(re.match(r"wine-(\d+)\.", said).group(1))


def stop_server(variables):
    """Stops the wineserver of the prefix that `variables` name, and with it
    every process in that prefix."""
    env = dict(os.environ, **variables)
    for flag in ("-k", "-w"):  # no server, or no prefix yet, is no error here
        subprocess.run([*WINESERVER, flag], env=env, stderr=subprocess.DEVNULL, timeout=60)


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
    env = {**os.environ, **variables, "WINEDEBUG": "err+all"}  # its errors, for the log
    with server_log("wineboot") as log:
        made = subprocess.run(command(arch, "wineboot", "--init"), env=env, stdout=log, stderr=log,
                              timeout=600)
        if made.returncode:
            raise RuntimeError(f"wineboot --init exited {made.returncode}" + log_end(log))
    # Wine's own fonts, which Debian installs beside Wine but not into a new
    # prefix: Marlett draws the caption buttons.
    shutil.copytree(WINE_FONTS, os.path.join(variables["WINEPREFIX"], "drive_c", "windows",
                                             "Fonts"), dirs_exist_ok=True)
    # No window manager runs, so Wine draws the frames and title bars itself.
    subprocess.run(command(arch, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v",
                           "Decorated", "/d", "N", "/f"), env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    # Until wineboot's helpers have finished and the server has saved the registry.
    subprocess.run([*WINESERVER, "--wait"], env=env, check=True, timeout=600)
    with open(os.path.join(variables["WINEPREFIX"], READY), "w") as ready:
        ready.write(SETUP)


def _variables(arch, path):
    # mscoree and mshtml off: Wine would otherwise offer to install Mono and Gecko.
    return {"WINEPREFIX": path, "WINEARCH": arch, "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml="}


@contextlib.contextmanager
def _ready(arch, cached):
    """Keeps the cached prefix ready, made first if need be, until the block
    ends: shared by the runs that use it, made by one run alone."""
    with open(cached + ".lock", "w") as lock:
        def take(kind):
            wait_for(lambda: fcntl.flock(lock, kind | fcntl.LOCK_NB) is None, LOCK_WAIT,
                     f"the lock of {cached}", 0.5)

        while True:
            take(fcntl.LOCK_SH)
            if _is_ready(cached):
                break
            take(fcntl.LOCK_EX)
            if not _is_ready(cached):
                _make(arch, _variables(arch, cached))
        yield


@contextlib.contextmanager
def prefix(arch):
    """The Wine variables that run programs in the arch's prefix, made first if
    need be: an overlay on the cached one that is the caller's alone. When the
    block ends, its wineserver is stopped and what was written is dropped."""
    cached = cached_prefix_dir(arch)
    os.makedirs(os.path.dirname(cached), exist_ok=True)
    with _ready(arch, cached), tempfile.TemporaryDirectory(prefix=f"vesk7-{arch}-") as work:
        layers = {name: os.path.join(work, name) for name in ("upper", "work", "prefix")}
        for folder in layers.values():
            os.mkdir(folder)
        subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                        f"lowerdir={cached},upperdir={layers['upper']},workdir={layers['work']}",
                        layers["prefix"]], check=True, capture_output=True)
        variables = _variables(arch, layers["prefix"])
        try:
            yield variables
        finally:
            stop_server(variables)
            subprocess.run(["umount", layers["prefix"]], check=True)
