"""GNOME Shell on Wayland: a private headless gnome-shell, with a virtual
monitor, a session bus and a stand-in system bus of its own. Keys go through
mutter's remote desktop; the windows, their titles and focus come from the
shell's introspection, screenshots from its screenshot interface. Its
programs are told the desktop is GNOME, as a GNOME session tells them, so
vesk7 shows GNOME's own box where libadwaita can (see gnome_box_expected).
The box draws its own title bar, with no close button: the close gesture is
Alt+F4; the terminal is foot. A
desktop entry is launched from the app grid, searched by keyboard, and the
window switcher is Alt+Tab's."""
import contextlib
import os
import shutil
import subprocess
import tempfile

from gi.repository import Gio, GLib

from desktop import CannotStart, Desktop, TerminalProgram, Window, with_prefix
from harness import (DIES_WITH_TEST, NOBODY, REAL_ROOT, message_bus, read_text, server_log, stop,
                     wait_for)

# As the machine's root, gnome-shell is started as nobody, as sway is; its
# buses too, so that the services they start run as the same user. Else it
# runs as the tests do, as root of a normal user's namespace included: D-Bus
# then sees one user on both ends. The test's own clients stay as they are.
SHELL_UID = NOBODY if REAL_ROOT else os.getuid()
SHELL_USER = (["setpriv", f"--reuid={SHELL_UID}", f"--regid={SHELL_UID}", "--clear-groups"]
              if REAL_ROOT else [])
SCREEN = {"width": 1280, "height": 720}
DISPLAY_NAME = "wayland-shell"

# The shell answers its window list and screenshots only to the desktop's own
# helpers: the caller must own one of these names.
TRUSTED_NAMES = ("org.freedesktop.impl.portal.desktop.gtk", "org.gnome.Screenshot")

# What the shell logs once its startup has ended and its key bindings work.
STARTED = b"GNOME Shell started at"

KEYSYMS = {"Return": 0xff0d, "Escape": 0xff1b, "Tab": 0xff09, "Shift_L": 0xffe1,
           "Alt_L": 0xffe9, "Super_L": 0xffeb, "F4": 0xffc1, "space": 0x20}  # else a character's keysym is its code


def _bus(folder, name, env, log):
    """A private message bus with its socket in `folder`, run as the shell's
    user and open to the test's own user too; the services it starts get
    `env`. Yields its address."""
    config = os.path.join(folder, name + ".conf")
    with open(config, "w") as f:
        f.write(f"""<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <policy context="default"><allow user="{os.getuid()}"/></policy>
</busconfig>
""")
    os.chmod(config, 0o644)
    return message_bus(env, f"--config-file={config}",
                       f"--address=unix:path={os.path.join(folder, name)}",
                       run_as=SHELL_USER, log=log)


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


class Shell(Desktop):
    """A running private gnome-shell, seen through its D-Bus interfaces."""
    name = "gnome"
    terminal = TerminalProgram(command=(*DIES_WITH_TEST, "foot", "--"), app="foot",
                               env={"LANG": "C.UTF-8"})  # foot needs a UTF-8 locale
    has_switcher = True
    draws_title_bars = False  # the shell asks its clients to draw their own

    def __init__(self, connection, client_env, folder, screen):
        self.connection = connection
        self.env = client_env  # for the test's clients: the display, buses and private folders
        self.folder = folder  # writable by the shell, for its screenshots
        self._screen = screen
        self._keyboard = None

    def call(self, name, path, interface, method, args=None, reply=None, timeout=10.0):
        return self.connection.call_sync(
            name, path, interface, method, args, GLib.VariantType(reply) if reply else None,
            Gio.DBusCallFlags.NONE, int(timeout * 1000), None).unpack()

    def overview_active(self):
        return self.call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties",
                         "Get", GLib.Variant("(ss)", ("org.gnome.Shell", "OverviewActive")))[0]

    def windows(self):
        found = self.call("org.gnome.Shell", "/org/gnome/Shell/Introspect",
                          "org.gnome.Shell.Introspect", "GetWindows", reply="(a{ta{sv}})")[0]
        return [Window(id=key, title=window.get("title", ""), app=window.get("wm-class", ""),
                       pid=None, focused=bool(window.get("has-focus")),
                       frame=_rect(window), client=_rect(window))
                for key, window in found.items()]

    def screen(self):
        return dict(self._screen)

    def app_info(self, window):
        """The desktop entry the shell ties the window to (its app)."""
        found = self.call("org.gnome.Shell", "/org/gnome/Shell/Introspect",
                          "org.gnome.Shell.Introspect", "GetWindows", reply="(a{ta{sv}})")[0]
        return {"entry": found[window.id].get("app-id", "")}

    def title_bar(self, window):
        return None

    def press(self, key, window=None):
        """A key on the remote desktop's virtual keyboard. The first key after
        the start or after a new window appears is lost, so a harmless one
        goes first."""
        self._tap("Shift_L")
        self._tap(key)

    def _tap(self, *keys):
        """Presses the keys in order and lets them go in reverse: a chord."""
        for key in keys:
            self._key(key, True)
        for key in reversed(keys):
            self._key(key, False)

    def _key(self, key, pressed):
        if self._keyboard is None:
            path = self.call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                             "org.gnome.Mutter.RemoteDesktop", "CreateSession")[0]
            self.call("org.gnome.Mutter.RemoteDesktop", path,
                      "org.gnome.Mutter.RemoteDesktop.Session", "Start")
            self._keyboard = path
        self.call("org.gnome.Mutter.RemoteDesktop", self._keyboard,
                  "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeysym",
                  GLib.Variant("(ub)", (KEYSYMS.get(key) or ord(key), pressed)))

    def launch(self, entry, look=None):
        """Super+A opens the app grid; the first word of the entry's name,
        typed, searches it; Return starts the first result. The bus, which
        starts the terminal GLib picks (gnome-terminal's server), gets the
        session's display and a UTF-8 locale first, as a session's bus has
        them: gnome-terminal refuses any other."""
        look = look or (lambda place: None)
        self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "UpdateActivationEnvironment", GLib.Variant("(a{ss})", (
                      {"WAYLAND_DISPLAY": DISPLAY_NAME, "LANG": "C.UTF-8"},)))
        names = GLib.KeyFile()
        names.load_from_file(entry, GLib.KeyFileFlags.NONE)
        name = names.get_string("Desktop Entry", "Name").split()[0].lower()
        self._tap("Shift_L")  # the first key after the start is lost
        self._tap("Super_L", "a")
        look("app grid")
        for letter in name:
            self._tap(letter)
        look("search")
        self._tap("Return")

    @contextlib.contextmanager
    def switcher(self):
        self._key("Alt_L", True)
        try:
            self._tap("Tab")
            yield
            self._tap("Escape")
        finally:
            self._key("Alt_L", False)

    def click(self, x, y):
        # The remote desktop places the pointer only within a screen cast.
        raise NotImplementedError("no click on GNOME Shell: no case needs one")

    def close(self, window):
        """The close gesture: Alt+F4, the shell's own key for closing the
        focused window (neither box has a close button here)."""
        self.wait_for_focus(window, "the window to be closed")
        self._tap("Shift_L")
        self._tap("Alt_L", "F4")

    def screenshot_screen(self, path):
        self._screenshot("Screenshot", "(bbs)", (False, False), path)

    def read_box(self, window, path):
        """The shell tells no window's place: the focused window is shot, with
        the title bar GTK draws, and read whole."""
        self.wait_for_focus(window, "the window to be read")
        self._screenshot("ScreenshotWindow", "(bbbs)", (True, False, False), path)
        # The window's shadow is transparent: on white, as on the desktop's
        # light ground, not on black, which would pass for a dark window.
        subprocess.run(["convert", path, "-background", "white", "-flatten", path], check=True)
        lines = read_text(path)
        return lines[:1], lines[1:]

    def _screenshot(self, method, signature, options, path):
        own = os.path.join(self.folder, "screenshot.png")
        if not self.call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                         "org.gnome.Shell.Screenshot", method,
                         GLib.Variant(signature, (*options, own)))[0]:
            raise RuntimeError("the shell took no screenshot")
        shutil.copyfile(own, path)
        os.remove(own)


def _logged(log, text):
    """Whether the log file holds `text`, read without moving the offset
    that the shell and its buses write at."""
    return text in os.pread(log.fileno(), os.fstat(log.fileno()).st_size, 0)


def _rect(window):
    """GNOME Shell 43 tells a window's size, not its place."""
    return {key: window.get(key) for key in ("x", "y", "width", "height")}


def _no_key_repeat(shell_env):
    """Turns key repeat off in the shell's settings: the remote desktop's
    press and release are two calls, and on a busy machine the second may
    come after the repeat delay, so that a Return would start vesk7 twice."""
    folder = os.path.join(shell_env["XDG_CONFIG_HOME"], "glib-2.0", "settings")
    os.makedirs(folder)
    with open(os.path.join(folder, "keyfile"), "w") as f:
        f.write("[org/gnome/desktop/peripherals/keyboard]\nrepeat=false\n")
    for path in (os.path.dirname(folder), folder, os.path.join(folder, "keyfile")):
        os.chown(path, SHELL_UID, SHELL_UID)


@contextlib.contextmanager
def session(screen=None, prefix=None):
    """Starts a private headless gnome-shell on Wayland with a virtual monitor
    of the `screen`'s size (SCREEN unless given), a session bus and a stand-in
    system bus of its own, and yields a Shell once it has left the Overview it
    starts in. The shell finds the programs and desktop entries of `prefix`."""
    screen = screen or SCREEN
    with contextlib.ExitStack() as stack:
        root = stack.enter_context(tempfile.TemporaryDirectory())
        log = stack.enter_context(server_log("gnome-shell"))
        os.chmod(root, 0o755)  # the shell's user reaches its own folders inside
        shell_env = _private_folders(os.path.join(root, "shell"), SHELL_UID)
        client_env = _private_folders(os.path.join(root, "client"), os.getuid())
        shell_env.update(PATH=os.environ["PATH"],
                         # No GPU here: the shell draws in software.
                         LIBGL_ALWAYS_SOFTWARE="1",
                         GSETTINGS_BACKEND="keyfile",
                         # As a GNOME session names it, for the shell and for
                         # what it and its buses start: a terminal opened from
                         # the app grid runs vesk7 on GNOME, as on a desktop.
                         XDG_CURRENT_DESKTOP="GNOME")
        shell_env = with_prefix(shell_env, prefix)
        _no_key_repeat(shell_env)
        buses = shell_env["XDG_RUNTIME_DIR"]
        session_address = stack.enter_context(_bus(buses, "bus", shell_env, log))
        # Without a system bus the shell exits at start; an empty one will do.
        system_address = stack.enter_context(_bus(buses, "system_bus", shell_env, log))
        env = dict(shell_env, DBUS_SESSION_BUS_ADDRESS=session_address,
                   DBUS_SYSTEM_BUS_ADDRESS=system_address)
        try:
            shell = subprocess.Popen(
                [*SHELL_USER, *DIES_WITH_TEST, "gnome-shell", "--headless",
                 "--wayland", "--no-x11", "--virtual-monitor",
                 f"{screen['width']}x{screen['height']}",
                 "--wayland-display", DISPLAY_NAME],
                env=env, cwd=root, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        except OSError as error:
            raise CannotStart(f"gnome-shell cannot be started: {error}") from None
        stack.callback(stop, shell)
        client_env.update(PATH=os.environ["PATH"], XDG_CURRENT_DESKTOP="GNOME",
                          WAYLAND_DISPLAY=os.path.join(buses, DISPLAY_NAME),
                          DBUS_SESSION_BUS_ADDRESS=session_address)
        client_env = with_prefix(client_env, prefix)
        connection = _connect(session_address)
        stack.callback(connection.close_sync, None)
        running = Shell(connection, client_env, shell_env["HOME"], screen)

        def started():
            # The shell shows its Overview as its startup animation begins,
            # but filters out every key binding (Super+A, Alt+F4) until the
            # animation has ended, which it logs: a key before then is lost.
            return shell.poll() is not None or (_logged(log, STARTED)
                                                and running.overview_active())
        try:
            wait_for(started, 60, "gnome-shell to end its startup, its Overview shown")
            if shell.poll() is not None:  # at once, not at the wait's end
                raise CannotStart(f"gnome-shell exited with status {shell.returncode} at start",
                                  log)
            running.press("Escape")
            wait_for(lambda: not running.overview_active(), 10, "the Overview to close")
        except TimeoutError as error:
            raise CannotStart(str(error), log) from None
        yield running
