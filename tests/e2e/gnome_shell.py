"""A private headless GNOME Shell on Wayland for the tests, and the ways a person
meets a window there: keys through mutter's remote desktop, the shell's own
list of windows with their titles and focus, and screenshots."""
import contextlib
import os
import select
import shutil
import subprocess
import tempfile

from gi.repository import Gio, GLib

from harness import NOBODY, REAL_ROOT, stop, wait_for

# As the machine's root, gnome-shell is started as nobody, as sway is; its
# buses too, so that the services they start run as the same user. Else it
# runs as the tests do, as root of a normal user's namespace included: D-Bus
# then sees one user on both ends. The test's own clients stay as they are.
SHELL_UID = NOBODY if REAL_ROOT else os.getuid()
MONITOR = "1280x720"
DISPLAY_NAME = "wayland-shell"

# The shell answers its window list and screenshots only to the desktop's own
# helpers: the caller must own one of these names.
TRUSTED_NAMES = ("org.freedesktop.impl.portal.desktop.gtk", "org.gnome.Screenshot")

KEYSYMS = {"Return": 0xff0d, "Escape": 0xff1b, "Shift_L": 0xffe1}


class Unavailable(Exception):
    """GNOME Shell cannot run on this machine; the tests skip with this reason."""


def _as_shell_user(command):
    """The command run as the shell's user, killed when the test's process dies."""
    user = [f"--reuid={SHELL_UID}", f"--regid={SHELL_UID}", "--clear-groups"] if REAL_ROOT else []
    return ["setpriv", *user, "--pdeathsig", "KILL", *command]


def _start_bus(folder, name, env, log):
    """A private message bus with its socket in `folder`, run as the shell's
    user and open to the test's own user too; the services it starts get
    `env`. Returns the process and its address."""
    config = os.path.join(folder, name + ".conf")
    with open(config, "w") as f:
        f.write(f"""<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <policy context="default"><allow user="{os.getuid()}"/></policy>
</busconfig>
""")
    os.chmod(config, 0o644)
    bus = subprocess.Popen(
        _as_shell_user(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1",
                        f"--address=unix:path={os.path.join(folder, name)}"]),
        env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log, text=True)
    if not select.select([bus.stdout], [], [], 30)[0]:
        stop(bus)
        raise RuntimeError(f"dbus-daemon for {name} printed no address")
    address = bus.stdout.readline().strip()
    if not address:
        stop(bus)
        raise RuntimeError(f"dbus-daemon for {name} did not start")
    return bus, address


def _connect(address):
    connection = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    for name in TRUSTED_NAMES:
        connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "RequestName",
                             GLib.Variant("(su)", (name, 4)),  # DO_NOT_QUEUE
                             None, Gio.DBusCallFlags.NONE, 10000, None)
    return connection


def _private_folders(root, owner):
    """Runtime, home, config, cache and data folders made under a new `root`,
    owned by `owner`; returns them as the environment that names them."""
    os.mkdir(root, 0o755)
    env = {}
    for variable, name in (("XDG_RUNTIME_DIR", "run"), ("HOME", "home"),
                           ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
                           ("XDG_DATA_HOME", "data")):
        path = os.path.join(root, name)
        os.mkdir(path, 0o700)
        os.chown(path, owner, owner)
        env[variable] = path
    return env


def _tail(log):
    log.seek(0)
    return log.read().decode(errors="replace")[-3000:]


class Shell:
    """A running private gnome-shell, seen through its D-Bus interfaces."""

    def __init__(self, connection, client_env, folder):
        self.connection = connection
        self.env = client_env  # for the test's clients: the display, buses and private folders
        self.folder = folder  # writable by the shell, for its screenshots
        self._keyboard = None

    def call(self, name, path, interface, method, args=None, reply=None, timeout=10.0):
        return self.connection.call_sync(
            name, path, interface, method, args, GLib.VariantType(reply) if reply else None,
            Gio.DBusCallFlags.NONE, int(timeout * 1000), None).unpack()

    def overview_active(self):
        return self.call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties",
                         "Get", GLib.Variant("(ss)", ("org.gnome.Shell", "OverviewActive")))[0]

    def windows(self):
        """Every window the shell manages, as dicts with "title", "app-id",
        "has-focus" and the rest of what Introspect tells."""
        return list(self.call("org.gnome.Shell", "/org/gnome/Shell/Introspect",
                              "org.gnome.Shell.Introspect", "GetWindows", reply="(a{ta{sv}})")[0]
                    .values())

    def focused(self):
        return next((window for window in self.windows() if window.get("has-focus")), None)

    def press(self, key):
        """Presses and releases a key on the remote desktop's virtual keyboard."""
        if self._keyboard is None:
            path = self.call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                             "org.gnome.Mutter.RemoteDesktop", "CreateSession")[0]
            self.call("org.gnome.Mutter.RemoteDesktop", path,
                      "org.gnome.Mutter.RemoteDesktop.Session", "Start")
            self._keyboard = path
        for pressed in (True, False):
            self.call("org.gnome.Mutter.RemoteDesktop", self._keyboard,
                      "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeysym",
                      GLib.Variant("(ub)", (KEYSYMS[key], pressed)))

    def press_after_new_window(self, key):
        """Presses `key`. The first key after the start or after a new window
        appears is lost, so a harmless one goes first."""
        self.press("Shift_L")
        self.press(key)

    def screenshot(self, path, window_only=False):
        """A PNG of the whole screen, or of the focused window with its frame."""
        own = os.path.join(self.folder, "screenshot.png")
        if window_only:
            done = self.call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                             "org.gnome.Shell.Screenshot", "ScreenshotWindow",
                             GLib.Variant("(bbbs)", (True, False, False, own)))[0]
        else:
            done = self.call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                             "org.gnome.Shell.Screenshot", "Screenshot",
                             GLib.Variant("(bbs)", (False, False, own)))[0]
        if not done:
            raise RuntimeError("the shell took no screenshot")
        shutil.copyfile(own, path)
        os.remove(own)


@contextlib.contextmanager
def headless_gnome_shell():
    """Starts a private headless gnome-shell on Wayland with a virtual monitor,
    a session bus and a stand-in system bus of its own, and yields a Shell once
    it has left the Overview it starts in. Raises Unavailable where it exits
    or does not come up within a minute."""
    if not shutil.which("gnome-shell"):
        raise Unavailable("gnome-shell is not installed")
    processes = []
    with tempfile.TemporaryDirectory() as root, tempfile.TemporaryFile() as log:
        try:
            os.chmod(root, 0o755)  # the shell's user reaches its own folders inside
            shell_env = _private_folders(os.path.join(root, "shell"), SHELL_UID)
            client_env = _private_folders(os.path.join(root, "client"), os.getuid())
            shell_env.update(PATH=os.environ["PATH"],
                             # No GPU here: the shell draws in software.
                             LIBGL_ALWAYS_SOFTWARE="1")
            buses = shell_env["XDG_RUNTIME_DIR"]
            session_bus, session_address = _start_bus(buses, "bus", shell_env, log)
            processes.append(session_bus)
            # Without a system bus the shell exits at start; an empty one will do.
            system_bus, system_address = _start_bus(buses, "system_bus", shell_env, log)
            processes.append(system_bus)
            env = dict(shell_env, DBUS_SESSION_BUS_ADDRESS=session_address,
                       DBUS_SYSTEM_BUS_ADDRESS=system_address)
            shell = subprocess.Popen(
                _as_shell_user(["gnome-shell", "--headless", "--wayland", "--no-x11",
                                "--virtual-monitor", MONITOR,
                                "--wayland-display", DISPLAY_NAME]),
                env=env, cwd=root, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            processes.append(shell)
            socket = os.path.join(buses, DISPLAY_NAME)
            client_env.update(PATH=os.environ["PATH"], WAYLAND_DISPLAY=socket,
                              DBUS_SESSION_BUS_ADDRESS=session_address)
            connection = _connect(session_address)
            running = Shell(connection, client_env, shell_env["HOME"])

            def started():
                if shell.poll() is not None:
                    raise Unavailable("gnome-shell exited at start:\n" + _tail(log))
                # Once started, the shell shows its Overview.
                return running.overview_active()
            try:
                wait_for(started, 60, "gnome-shell to start and show its Overview")
            except TimeoutError as error:
                raise Unavailable(f"{error}\ngnome-shell's log ends with:\n{_tail(log)}") from None
            try:
                running.press_after_new_window("Escape")
                wait_for(lambda: not running.overview_active(), 10, "the Overview to close")
            except TimeoutError as error:
                raise TimeoutError(f"{error}\ngnome-shell's log ends with:\n{_tail(log)}") from None
            yield running
            connection.close_sync(None)
        finally:
            for process in reversed(processes):
                stop(process)
