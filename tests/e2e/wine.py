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
# Written once wineboot has finished: a prefix without it is half made.
READY = ".vesk7-ready"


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


def _make(arch, variables):
    """A fresh prefix in place of whatever an interrupted run left."""
    stop_server(variables)
    shutil.rmtree(variables["WINEPREFIX"], ignore_errors=True)
    env = dict(os.environ, **variables)
    subprocess.run(command(arch, "wineboot", "--init"), env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    # Until wineboot's helpers have finished and the server has saved the registry.
    subprocess.run([WINESERVER, "--wait"], env=env, check=True, timeout=600)
    open(os.path.join(variables["WINEPREFIX"], READY), "w").close()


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
        if not os.path.exists(os.path.join(path, READY)):
            _make(arch, variables)
        try:
            yield variables
        finally:
            stop_server(variables)
