"""KDE Plasma's KWin, on Wayland or on X11, drawn on an Xvfb of the test's
own so that a screenshot is a plain X one, with a session bus of its own.
KWin's windows, with their captions, classes, geometry and focus, are read by
a KWin script that reports over D-Bus to a name the test owns: no pixel is
guessed at. Keys and clicks go through KWin's fake input on Wayland, XTEST on
X11; the terminal is Konsole. A desktop entry is launched through KIO, as
Plasma's launchers open one."""
import contextlib
import itertools
import json
import os
import re
import shutil
import subprocess
import tempfile

from gi.repository import Gio, GLib

from desktop import CannotStart, Desktop, TerminalProgram, Window, with_prefix
from harness import (DIES_WITH_TEST, installed_prefix, read_text, server_log, session_bus, stop,
                     wait_for, x_screenshot, xvfb)
from x11 import X11Desktop, private_environment, window_manager_name

# Where the test's KWin scripts report, on the session's own bus.
REPORTS = "example.quarnelby.vesk7.KWinTest"
REPORTS_PATH = "/Reports"
_REPORTS_XML = f"""<node><interface name="{REPORTS}">
  <method name="Report"><arg type="s" direction="in"/></method>
</interface></node>"""

# What each window is to the test; the API's names changed with Plasma 6
# (windowList, activeWindow, clientGeometry), and 5.27 has bufferGeometry
# where 6 has clientGeometry: the window without KWin's decoration.
_LIST_WINDOWS = """
const windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
const active = workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient;
const rect = r => ({x: r.x, y: r.y, width: r.width, height: r.height});
callDBus("%(name)s", "%(path)s", "%(name)s", "Report", JSON.stringify({
    screen: {width: workspace.virtualScreenSize.width, height: workspace.virtualScreenSize.height},
    windows: windows.map(w => ({
        id: String(w.internalId), pid: w.pid, caption: w.caption, resourceClass: String(w.resourceClass),
        desktopFileName: w.desktopFileName, icon: String(w.icon),
        active: w === active,
        frame: rect(w.frameGeometry),
        client: rect(w.clientGeometry !== undefined ? w.clientGeometry : w.bufferGeometry),
    })),
}));
""" % {"name": REPORTS, "path": REPORTS_PATH}

# Evdev key codes, as KWin's fake input takes them.
KEY_CODES = {"Return": 28, "Escape": 1, "space": 57}

FAKE_INPUT = os.environ.get("KWIN_FAKE_INPUT", "")
_names = itertools.count()


def _own_reports(address):
    """A connection to the session bus that owns REPORTS and keeps every
    report sent to it, in order."""
    connection = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "RequestName", GLib.Variant("(su)", (REPORTS, 4)),  # DO_NOT_QUEUE
                         None, Gio.DBusCallFlags.NONE, 10000, None)
    received = []

    def on_call(_connection, _sender, _path, _interface, _method, parameters, invocation):
        received.append(json.loads(parameters.unpack()[0]))
        invocation.return_value(None)

    interface = Gio.DBusNodeInfo.new_for_xml(_REPORTS_XML).interfaces[0]
    connection.register_object(REPORTS_PATH, interface, on_call, None, None)
    return connection, received


class KWin(Desktop):
    """A running private KWin session, and the test's hands and eyes in it."""
    # Breeze's title bar: the window's menu at the left; minimise and close.
    title_buttons = (1, 2)

    def __init__(self, session, env, display, connection, received, folder):
        self.session = session  # "wayland" or "x11"
        self.name = f"kwin-{session}"
        # Konsole's class: its desktop entry's name on Wayland, its X11 class on X11.
        self.terminal = TerminalProgram(
            command=("konsole", "--separate", "-e"),
            app={"wayland": "org.kde.konsole", "x11": "konsole"}[session])
        self.env = env  # for the session's programs
        self._x11 = X11Desktop(env) if session == "x11" else None
        self.display = display  # the Xvfb KWin draws on
        self._connection = connection
        self._received = received
        self._folder = folder

    def _call_kwin(self, path, interface, method, args=None, reply=None):
        return self._connection.call_sync(
            "org.kde.KWin", path, interface, method, args,
            GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 30000,
            None).unpack()

    def version(self):
        """KWin's own version, as (major, minor), from its support information."""
        text = self._call_kwin("/KWin", "org.kde.KWin", "supportInformation", reply="(s)")[0]
        return tuple(int(n) for n in re.search(r"KWin version: (\d+)\.(\d+)", text).groups())

    def run_script(self, source):
        """Runs a KWin script and returns what it reported, once it has."""
        name = f"vesk7-test-{next(_names)}"
        path = os.path.join(self._folder, name + ".js")
        with open(path, "w") as f:
            f.write(source)
        before = len(self._received)
        self._call_kwin("/Scripting", "org.kde.kwin.Scripting", "loadScript",
                        GLib.Variant("(ss)", (path, name)), "(i)")
        try:
            self._call_kwin("/Scripting", "org.kde.kwin.Scripting", "start")
            context = GLib.MainContext.default()

            def reported():
                while context.iteration(False):
                    pass
                return self._received[before:]

            return wait_for(reported, 10, f"KWin script {name} to report")[0]
        finally:
            self._call_kwin("/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                            GLib.Variant("(s)", (name,)), "(b)")

    def report(self):
        """KWin's own view: the screen's size, and every window it manages
        with all the script reads of it, as a dict."""
        return self.run_script(_LIST_WINDOWS)

    def windows(self):
        """On X11 as the X server has them, with the frame's extents that
        KWin's scripting does not tell there."""
        if self.session == "x11":
            return self._x11.windows()
        return [Window(id=w["id"], title=w["caption"], app=w["resourceClass"], pid=w["pid"],
                       focused=w["active"], frame=w["frame"], client=w["client"])
                for w in self.report()["windows"]]

    def screen(self):
        return self.report()["screen"]

    def app_info(self, window):
        """The desktop entry KWin ties the window to, and its icon: the
        themed name, or the sizes of the window's own."""
        found = next(w for w in self.report()["windows"]
                     if (w["pid"], w["caption"]) == (window.pid, window.title))
        return {"entry": found["desktopFileName"], "icon": icon(found["icon"])}

    def launch(self, entry, look=None):
        """KIO opens the desktop entry, as Plasma's launchers do: kioclient
        exec, which returns once the terminal has started. Headless KWin
        shows the entry nowhere on the way."""
        client = shutil.which("kioclient") or "kioclient5"  # Plasma 6, Plasma 5
        # The terminal it starts writes to the same log.
        with server_log("kioclient") as log:
            subprocess.run([*DIES_WITH_TEST, client, "exec", entry], env=self.env,
                           stdout=log, stderr=log, check=True, timeout=60)

    def read_box(self, window, path):
        """As on every desktop; where OCR's own layout reads fewer lines than
        the box has (the text and the button), the box is read again as one
        column: Breeze's OK, framed and tinted, is at times taken for a
        picture and its word left out, at times only in the column."""
        title, inside = super().read_box(window, path)
        if len(inside) < 2:
            inside = read_text(path, window.client, column=True)
        return title, inside

    def title_bar(self, window):
        """KWin's title bar above the client, where KWin draws one: on
        Wayland, where a client draws its own, the window's shadows lie
        outside its frame instead."""
        if self.session == "x11":
            return self._x11.title_bar(window)
        frame, client = window.frame, window.client
        top = client["y"] - frame["y"]
        return dict(frame, height=top) if top > 0 and frame["height"] > client["height"] else None

    def close(self, window):
        """Breeze's close button, a square as high as the bar, at its right end."""
        bar = self.title_bar(window)
        if bar is None:
            raise AssertionError(f"KWin draws no title bar, and so no close button: {window}")
        self.click(bar["x"] + bar["width"] - bar["height"] // 2 - 2, bar["y"] + bar["height"] // 2)

    def press(self, key, window=None):
        """A key press and release, as from the keyboard."""
        if self.session == "wayland":
            self._fake_input("key", str(KEY_CODES[key]))
        else:
            subprocess.run(["xdotool", "key", key], env=self.env, check=True)

    def click(self, x, y):
        """A left click at (x, y) on the screen."""
        if self.session == "wayland":
            self._fake_input("click", str(x), str(y))
        else:
            subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"],
                           env=self.env, check=True)

    def _fake_input(self, *args):
        subprocess.run([FAKE_INPUT, *args], env=self.env, check=True, capture_output=True,
                       timeout=30)

    def screenshot_screen(self, path):
        x_screenshot(self.display, path)


def icon(description):
    """The icon KWin holds, from its printed form: its theme name where it has
    one, else the sizes it has; None where it has none."""
    if "QIcon(null)" in description:
        return None
    name = re.search(r'QIcon\("([^"]+)"', description)
    if name:
        return name.group(1)
    return ", ".join(re.findall(r"QSize\((\d+), \d+\)", description))


def _copy_of(program, folder):
    """A copy of the program in the test's own folder. Debian 12's kwin_wayland
    carries a file capability (cap_sys_resource) that a container's bounding
    set may lack, and exec then fails; a copy carries none."""
    copy = os.path.join(folder, program)
    shutil.copy(shutil.which(program), copy)
    return copy


def _settings(config_home, files):
    """KDE's configuration files, from {name: {group: {key: value}}} or
    {name: the file's text}."""
    for name, groups in files.items():
        with open(os.path.join(config_home, name), "w") as f:
            if isinstance(groups, str):
                f.write(groups)
                continue
            for group, entries in groups.items():
                f.write(f"[{group}]\n" + "".join(f"{k}={v}\n" for k, v in entries.items()))


def colour_scheme(name):
    """kdeglobals as Plasma writes it when the user picks a colour scheme: the
    scheme's colours, and its name under [General]."""
    with open(f"/usr/share/color-schemes/{name}.colors") as f:
        return {"kdeglobals": f.read()}


# No screen locker, which would otherwise lock the session it cannot reach.
SCREEN_LOCKER = {"kscreenlockerrc": {"Daemon": {"Autolock": "false", "LockOnResume": "false"}}}


@contextlib.contextmanager
def session(kind="wayland", settings=None, prefix=None):
    """Xvfb, a session bus and KWin, all private to the caller: kwin_wayland
    drawing its output in an X window, or kwin_x11 as the X server's window
    manager. `settings` adds KDE configuration files. vesk7 is installed in
    `prefix`, or in a private one of the session's own, which KWin finds as
    a user's machine has it. Yields a KWin once it manages the screen, its
    clients' environment pointing at it."""
    program = {"wayland": "kwin_wayland", "x11": "kwin_x11"}[kind]
    if not shutil.which(program):
        raise CannotStart(f"{program} is not installed")
    with contextlib.ExitStack() as stack:
        display = stack.enter_context(xvfb())
        root = stack.enter_context(tempfile.TemporaryDirectory(prefix="vesk7-kwin-"))
        log = stack.enter_context(server_log(program))
        os.mkdir(os.path.join(root, "home"), 0o700)
        env = private_environment(os.path.join(root, "home"), display)
        _settings(env["XDG_CONFIG_HOME"], {**SCREEN_LOCKER, **(settings or {})})
        env = with_prefix(env, prefix or stack.enter_context(installed_prefix()))
        # Fake input for any client: ours is not installed where KWin would
        # trust it. The desktop named, so that the portal picks KDE's back end.
        env.update(KWIN_WAYLAND_NO_PERMISSION_CHECKS="1", XDG_CURRENT_DESKTOP="KDE",
                   KDE_FULL_SESSION="true")
        with session_bus(env) as env:
            connection, received = _own_reports(env["DBUS_SESSION_BUS_ADDRESS"])
            if kind == "wayland":
                command = [_copy_of(program, root), "--x11-display", display, "--socket", "wayland-kwin",
                           "--width", "800", "--height", "600", "--no-lockscreen",
                           "--no-global-shortcuts"]
            else:
                command = [program, "--replace"]
            # In the test's PID namespace, not one of its own: KWin trusts a
            # client with fake input only once it can see its process.
            kwin = subprocess.Popen([*DIES_WITH_TEST, *command], env=env, stdin=subprocess.DEVNULL,
                                    stdout=log, stderr=log)
            try:
                def ready():
                    return (os.path.exists(os.path.join(env["XDG_RUNTIME_DIR"], "wayland-kwin"))
                            if kind == "wayland" else window_manager_name(display))

                try:
                    wait_for(lambda: kwin.poll() is not None or ready(), 30,
                             f"{program} to start", 0.1)
                    failure = f"{program} exited with status {kwin.returncode}" \
                        if kwin.poll() is not None else None
                except TimeoutError as error:
                    failure = str(error)
                if failure:
                    raise CannotStart(failure, log)
                if kind == "wayland":
                    client_env = {k: v for k, v in env.items() if k != "DISPLAY"}
                    client_env.update(WAYLAND_DISPLAY="wayland-kwin", QT_QPA_PLATFORM="wayland",
                                      XDG_SESSION_TYPE="wayland")
                else:
                    client_env = dict(env, XDG_SESSION_TYPE="x11")
                running = KWin(kind, client_env, display, connection, received, root)
                wait_for(running.report, 30, "KWin's scripting to answer", 0.2)
                yield running
            finally:
                stop(kwin)
                connection.close_sync(None)
