"""The settings portal with its GTK back end on a session bus of the test's
own, a stand-in portal that never answers, and how light or dark a box looks."""
import contextlib
import os
import subprocess
import sys

from PIL import Image, ImageStat

from harness import DIES_WITH_TEST, stop, wait_for

PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
# Under a dark style the box's mean luminance is about 0.2, else about 0.9.
DARK_BELOW = 0.5


def desktop_env(display_env):
    """What the portal's back end needs to act as a GNOME desktop's, with the
    settings in a file of the test's own instead of the user's database."""
    return dict(display_env, XDG_CURRENT_DESKTOP="GNOME", GSETTINGS_BACKEND="keyfile")


def call(env, name, path, method, *args, timeout=30):
    """A D-Bus method call, as gdbus prints its answer; starts the service
    when it is installed and not running."""
    return subprocess.run(["gdbus", "call", "--session", "-d", name, "-o", path, "-m", method,
                           *args], env=env, capture_output=True, text=True, check=True,
                          timeout=timeout).stdout.strip()


def set_color_scheme(env, scheme):
    """The desktop's style: "prefer-dark", "prefer-light" or "default"."""
    subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "color-scheme", scheme],
                   env=env, check=True)


def read_color_scheme(env):
    return call(env, PORTAL, PORTAL_PATH, "org.freedesktop.portal.Settings.Read",
                "org.freedesktop.appearance", "color-scheme")


def start_portal(env):
    """Starts the settings portal on the bus and waits until it answers."""
    wait_for(lambda: read_color_scheme(env), 60, "the settings portal's answer", 0.2)


def start_accessibility_bus(env):
    """Starts the accessibility bus and its registry, as a desktop session has
    them running, so that what the box's toolkit starts on its own shows
    apart from them."""
    answer = call(env, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress")
    address = answer.split("'")[1]  # ('unix:path=...',)
    wait_for(lambda: subprocess.run(
        ["gdbus", "call", "-a", address, "-d", "org.a11y.atspi.Registry",
         "-o", "/org/a11y/atspi/registry", "-m", "org.freedesktop.DBus.Peer.Ping"],
        env=env, capture_output=True, timeout=30).returncode == 0, 30, "the accessibility registry")


# Owns the portal's name and takes every call to its settings, but never answers.
_SILENT_PORTAL = f"""
import sys
from gi.repository import Gio, GLib
node = Gio.DBusNodeInfo.new_for_xml('''<node><interface name="org.freedesktop.portal.Settings">
  <method name="ReadOne"><arg type="s"/><arg type="s"/><arg type="v" direction="out"/></method>
  <method name="Read"><arg type="s"/><arg type="s"/><arg type="v" direction="out"/></method>
</interface></node>''')
calls = []
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
bus.register_object("{PORTAL_PATH}", node.interfaces[0],
                    lambda *args: calls.append(args[-1]), None, None)
Gio.bus_own_name_on_connection(bus, "{PORTAL}", Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                               lambda *args: print("owned", flush=True),
                               lambda *args: sys.exit("the name is taken"))
GLib.MainLoop().run()
"""


@contextlib.contextmanager
def silent_portal(env):
    """A stand-in that owns the portal's name and never answers."""
    portal = subprocess.Popen([*DIES_WITH_TEST, sys.executable, "-c", _SILENT_PORTAL], env=env,
                              stdout=subprocess.PIPE, text=True)
    try:
        if portal.stdout.readline().strip() != "owned":
            raise RuntimeError(f"the silent portal did not start: status {portal.wait(10)}")
        yield
    finally:
        stop(portal)
        portal.stdout.close()


def luminance(png):
    """The picture's mean luminance, from 0 (black) to 1 (white)."""
    with Image.open(png) as picture:
        return ImageStat.Stat(picture.convert("L")).mean[0] / 255


def processes():
    """The processes of the test's PID namespace, as (pid, name) pairs."""
    found = set()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm") as comm:
                found.add((int(pid), comm.read().strip()))
        except OSError:
            pass  # it ended meanwhile
    return found
