"""The built program under many generated environments, each with a display
that works: an Xvfb of its own always, a headless sway for a third of the
runs, a session bus of its own (with the accessibility bus running, as a
desktop has it) for two thirds; the desktop named KDE, GNOME, LXQt or
another, and the variables a user or a broken session brings (Qt's, GTK's,
the locale's, the XDG folders, the displays) left out, garbage or real.
Every run must end with status 0, exactly the banner and nothing on stderr,
write nothing in its working folder, show the box where its display works and the variables let a toolkit reach
it (KDE's or LXQt's own, Qt's, where the Qt box can start), and leave nothing
running: no process, no service on its bus. A kdialog of the test's own
comes first on PATH, and says so on stderr should anything start it.

Each run lives in namespaces of its own (tests/isolated, as a test does),
where this file runs it (run_case), so that what it leaves behind is its own
to count and a garbage DISPLAY such as " :0 " reaches no other run's server.
The draws follow a fixed starting number, printed with every failure;
VESK7_DRAWS=<number> replays them."""
import contextlib
import json
import os
import random
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import wayland
from harness import (ARTIFACT_DIR, BANNER, PATIENCE, VESK7, kept_output, send_close_request,
                     session_bus, up_to_date_font_cache, visible_windows, wait_for, xvfb)
from portal import processes, start_accessibility_bus
from seen_box import gnomes_own_box, qt_desktops_own_box, toolkit_of
from test_environments import GARBAGE, describe
from x11 import client_rect

ISOLATED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "isolated")
DRAWS = int(os.environ.get("VESK7_DRAWS", "50"))
# Fewer in the sanitizer build, where each run takes three times as long.
RUNS = int(os.environ.get("VESK7_DISPLAY_RUNS") or 200)
AT_ONCE = 6
TIMEOUT = 15.0  # for the box to show, and for vesk7 to end once it is dismissed

# What XDG_CURRENT_DESKTOP names, and how often: the Qt box's path under KDE
# and LXQt, GNOME's (libadwaita's box where it is new enough, Debian 13, else
# GTK 3's), and the GTK 3 box's under other desktops.
DESKTOPS = (("KDE", 12), ("GNOME", 2), ("ubuntu:GNOME", 1), ("XFCE", 2), ("MATE", 1), ("LXQt", 2),
            (None, 2))
# Each variable's real values. Names in angle brackets are what the run
# makes for itself: its X display (by the names a user may give it), one
# with a screen the server lacks, sway's socket, its own folders (home,
# runtime), a runtime folder others may write, a read-only one, one that is
# not there.
POOL = {
    "DISPLAY": ("<x>", "<x>", "<x>", "<x>.0", "unix<x>", "<x>.5", ":4711"),
    "WAYLAND_DISPLAY": ("<sway>", "<sway>", "wayland-4711"),
    "XDG_SESSION_TYPE": ("x11", "wayland", "tty"),
    "KDE_SESSION_VERSION": ("5", "6"),
    "KDE_FULL_SESSION": ("true",),
    "XDG_RUNTIME_DIR": ("<runtime>", "<runtime>", "<runtime>", "<loose>", "<missing>"),
    "HOME": ("<home>", "<home>", "<read-only>", "<missing>"),
    "XDG_CONFIG_HOME": ("<home>/.config", "<read-only>", "<missing>"),
    "XDG_DATA_DIRS": ("/usr/local/share:/usr/share", "/usr/share", "<missing>"),
    "XDG_CONFIG_DIRS": ("/etc/xdg", "<missing>"),
    "LANG": ("C", "C.UTF-8", "en_US.UTF-8", "de_DE", "xx_YY.UTF-8", "x"),
    "LC_ALL": ("C", "C.UTF-8", "de_DE.UTF-8", "x"),
    "QT_QPA_PLATFORM": ("xcb", "xcb", "wayland", "wayland;xcb", "xcb;wayland", "wayland-egl",
                        "offscreen", "nonesuch"),
    "QT_QPA_PLATFORMTHEME": ("kde", "gtk3", "qt5ct", "nonesuch"),
    "QT_STYLE_OVERRIDE": ("Breeze", "Fusion", "nonesuch"),
    "QT_SCALE_FACTOR": ("1", "1.5", "2"),
    "QT_SCREEN_SCALE_FACTORS": ("1", "2", "screen=2"),
    "QT_AUTO_SCREEN_SCALE_FACTOR": ("0", "1"),
    "QT_FONT_DPI": ("96", "192"),
    "QT_XCB_GL_INTEGRATION": ("none", "xcb_glx", "xcb_egl"),
    "QT_ACCESSIBILITY": ("0", "1"),
    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": ("1",),
    "QT_IM_MODULE": ("ibus", "fcitx", "xim"),
    "QT_PLUGIN_PATH": ("<missing>",),
    "GDK_BACKEND": ("x11", "wayland", "x11,wayland", "*"),
    "GDK_SCALE": ("1", "2"),
    "GDK_DPI_SCALE": ("0.5", "1.5"),
    "GTK_THEME": ("Adwaita", "Adwaita:dark", "HighContrast", "NoSuchTheme"),
    "XAUTHORITY": ("<missing>",),
    "SESSION_MANAGER": ("local/vesk7:@/tmp/.ICE-unix/4711,unix/vesk7:/tmp/.ICE-unix/4711",),
    "DBUS_SESSION_BUS_ADDRESS": ("<bus>", "<bus>", "unix:path=<missing>"),
}

# sway's socket and the run's own bus are only there in the runs that have them.
NEEDS = {"<sway>": "sway", "<bus>": "bus"}


# How often each variable is left out, garbage or real: the displays, HOME
# and the runtime folder mostly real, and the toolkits' choices of a
# platform mostly left to them, so that most runs have a box to show.
WEIGHTS = {"DISPLAY": (1, 1, 8), "WAYLAND_DISPLAY": (1, 1, 8), "HOME": (1, 1, 6),
           "XDG_RUNTIME_DIR": (1, 1, 6), "QT_QPA_PLATFORM": (4, 1, 3), "GDK_BACKEND": (4, 1, 3)}


def draw(index):
    """Run `index` of the draws: which servers it has, the desktop it names,
    and each variable left out (a quarter of the time), garbage (a quarter)
    or real (half), but for those WEIGHTS names. The same number gives the
    same run."""
    rng = random.Random(f"{DRAWS}-{index}")
    servers = {"sway": rng.random() < 1 / 3, "bus": rng.random() < 2 / 3,
               "login": rng.random() < 1 / 2}
    names, weights = zip(*DESKTOPS)
    desktop = rng.choices(names, weights)[0]
    env = {} if desktop is None else {"XDG_CURRENT_DESKTOP": desktop}
    for name, real in POOL.items():
        kind = rng.choices(range(3), WEIGHTS.get(name, (1, 1, 2)))[0]
        if kind == 1:
            env[name] = rng.choice(GARBAGE)
        elif kind == 2:
            usable = [value for value in real if value not in NEEDS or servers[NEEDS[value]]]
            if usable:
                env[name] = rng.choice(usable)
    return servers, env


def text(env, name, default=""):
    """The variable as a string, its bytes decoded as the C library keeps them."""
    value = env.get(name, default)
    return os.fsdecode(value) if isinstance(value, bytes) else value


def x_works(env, place):
    """Whether DISPLAY names the run's X server by a name that the X client
    library, which every toolkit connects through, opens: libxcb 1.17
    (Debian 13) no longer takes the host name "unix" for the local socket."""
    display = env.get("DISPLAY")
    if display not in (place["<x>"], place["<x>"] + ".0", "unix" + place["<x>"]):
        return False
    return subprocess.run(["xdpyinfo"], env={"DISPLAY": display}, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def wayland_works(env, place):
    return "<sway>" in place and env.get("WAYLAND_DISPLAY") == place["<sway>"]


def qt_shows(env, place):
    """Whether the Qt box starts: a desktop whose box is Qt's, its theme there; HOME, where
    set, a path, and a runtime folder there (XDG_RUNTIME_DIR's, or where that
    is no path, /run/user/<uid>), as Qt would otherwise make its folders in
    the working folder or /tmp; and the first platform Qt would try that
    vesk7 can vouch for has a display that works, by Qt's own rule
    (QT_QPA_PLATFORM, else the session's type)."""
    if not qt_desktops_own_box({"XDG_CURRENT_DESKTOP": text(env, "XDG_CURRENT_DESKTOP")}):
        return False
    if text(env, "HOME")[:1] not in ("", "/"):
        return False
    runtime = text(env, "XDG_RUNTIME_DIR")
    if not os.path.isdir(runtime if runtime.startswith("/") else f"/run/user/{os.geteuid()}"):
        return False
    chosen = text(env, "QT_QPA_PLATFORM")
    if chosen:
        platforms = chosen.split(";")
    else:
        platforms = ["wayland", "xcb"] if env.get("XDG_SESSION_TYPE") == "wayland" else ["xcb"]
    for entry in platforms:
        name = entry.split(":")[0]
        if name == "xcb" and x_works(env, place):
            return True
        if name in ("wayland", "wayland-egl") and wayland_works(env, place):
            return True
        if name not in ("xcb", "wayland", "wayland-egl"):
            return False
    return False


def gtk_shows(env, place, login):
    """Whether a GTK box reaches a display: GDK_BACKEND's list (any backend
    where it is unset), each tried where its display works; on Wayland,
    GDK 3 only with a runtime folder named, as it asks for one even where
    the socket is named by its path: XDG_RUNTIME_DIR where it is a path
    (there or not), else /run/user/<uid> where a login made it. GNOME's own
    box (GTK 4), where it starts (GDK_BACKEND unset, empty, or naming only
    backends GTK 4 has), asks for none; an empty GDK_BACKEND names no
    backend to either GDK."""
    backends = text(env, "GDK_BACKEND", "*").split(",")
    gtk4 = gnomes_own_box(env) and (backends == [""] or all(
        name in ("x11", "wayland", "*") for name in backends))
    wayland = wayland_works(env, place) and (
        gtk4 or text(env, "XDG_RUNTIME_DIR").startswith("/") or login)
    return (any(name in ("*", "wayland") for name in backends) and wayland) or (
        any(name in ("*", "x11") for name in backends) and x_works(env, place))


def placed(value, place):
    """The value with the run's own names put in."""
    if not isinstance(value, str):
        return value
    for name, path in place.items():
        value = value.replace(name, path)
    return value


@contextlib.contextmanager
def folders(root):
    """The run's own folders, by the names the pool gives them."""
    place = {"<home>": os.path.join(root, "home"), "<runtime>": os.path.join(root, "runtime"),
             "<loose>": os.path.join(root, "loose"), "<read-only>": os.path.join(root, "read-only"),
             "<missing>": os.path.join(root, "missing")}
    for name in ("<home>", "<runtime>", "<read-only>"):
        os.mkdir(place[name], 0o700)
    os.mkdir(place["<loose>"])
    os.chmod(place["<loose>"], 0o777)
    os.mkdir(os.path.join(place["<home>"], ".config"), 0o700)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "ro,mode=700", "tmpfs", place["<read-only>"]],
                   check=True)
    try:
        yield place
    finally:
        subprocess.run(["umount", place["<read-only>"]], check=True)


def boxes(pid, display, sway):
    """The ids of the windows titled Success of process `pid`: on the X
    server, and on sway."""
    found = visible_windows(display, "Success", pid)
    if sway is not None:
        found += [node["id"] for node in wayland.toplevels(sway.env)
                  if node["name"] == "Success" and node["pid"] == pid]
    return found


def dismiss(window, display, sway):
    if isinstance(window, int):  # sway's container id
        subprocess.run(["swaymsg", f"[con_id={window}]", "kill"], env=sway.env, check=True,
                       capture_output=True)
    else:
        send_close_request(display, window)


def own_run_user(login):
    """/run/user this run's own; with `login`, the user's runtime folder that
    a login makes, /run/user/<uid>, where the Qt box looks when
    XDG_RUNTIME_DIR names none."""
    if os.path.isdir("/run/user"):
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=755,nosuid,nodev", "tmpfs",
                        "/run/user"], check=True)
        if login:
            os.mkdir(f"/run/user/{os.geteuid()}", 0o700)


def run_case(index):
    """Runs draw `index` in this process's own namespaces; returns what went wrong."""
    servers, drawn = draw(index)
    own_run_user(servers["login"])
    with contextlib.ExitStack() as stack:
        root = stack.enter_context(tempfile.TemporaryDirectory(prefix=f"run-{index}-"))
        place = stack.enter_context(folders(root))
        place["<x>"] = stack.enter_context(xvfb())
        sway = stack.enter_context(wayland.session()) if servers["sway"] else None
        if sway:
            place["<sway>"] = sway.env["WAYLAND_DISPLAY"]
        if servers["bus"]:
            session = {"PATH": os.environ["PATH"], "HOME": place["<home>"],
                       "XDG_RUNTIME_DIR": place["<runtime>"], "DISPLAY": place["<x>"]}
            bus_env = stack.enter_context(session_bus(session))
            start_accessibility_bus(bus_env)
            place["<bus>"] = bus_env["DBUS_SESSION_BUS_ADDRESS"]
        env = {name: placed(value, place) for name, value in drawn.items()}
        env["PATH"] = fake_kdialog(root) + ":" + os.environ["PATH"]
        expected_qt = qt_shows(env, place)
        expected = expected_qt or gtk_shows(env, place, servers["login"])
        cwd = os.path.join(root, "cwd")
        os.mkdir(cwd)

        before = processes()
        status = None
        process = subprocess.Popen([VESK7], env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   start_new_session=True)
        try:
            window = wait_for(lambda: process.poll() is not None
                              or next(iter(boxes(process.pid, place["<x>"], sway)), None),
                              TIMEOUT, "vesk7 to end or show its box")
            shown = window is not True
            drawn_by = toolkit_of(process.pid) if shown else None
            if shown:
                dismiss(window, place["<x>"], sway)
            stdout, stderr = process.communicate(timeout=TIMEOUT * PATIENCE)
            status = process.returncode
        except (TimeoutError, subprocess.TimeoutExpired):
            shown, drawn_by, status = None, None, None
        finally:
            process.kill()
            if status is None:
                stdout, stderr = process.communicate()
        left = sorted(name for pid, name in processes() - before if pid != process.pid)
        faults = [fault for fault, wrong in (
            (f"still running after {TIMEOUT} s", status is None),
            (f"status {status}", status not in (None, 0)),
            (f"stdout {stdout[:80]!r}", stdout != BANNER),
            ("stderr", stderr != b""),
            ("no box", shown is False and expected),
            ("a box where none can show", shown and not expected),
            (f"drawn by {drawn_by}, not Qt", shown and expected_qt and not drawn_by.startswith("Qt")),
            (f"drawn by {drawn_by}", shown and not expected_qt and (drawn_by or "").startswith("Qt")),
            (f"left running: {left}", left != []),
            (f"wrote in its working folder: {os.listdir(cwd)}", os.listdir(cwd) != []),
        ) if wrong]
        if faults and stderr:
            faults.append(kept_output(f"display-environments-{DRAWS}-{index}", stdout, stderr))
        path = "Qt" if expected_qt else "GTK" if expected else "none"
        return {"faults": faults, "shown": bool(shown), "path": path, "sway": servers["sway"],
                "bus": servers["bus"], "desktop": drawn.get("XDG_CURRENT_DESKTOP")}


def fake_kdialog(root):
    """A folder with a kdialog that says on stderr that it was started:
    vesk7 starts no process."""
    folder = os.path.join(root, "bin")
    os.mkdir(folder)
    path = os.path.join(folder, "kdialog")
    with open(path, "w") as f:
        f.write('#!/bin/sh\necho "kdialog started by vesk7: $*" >&2\n')
    os.chmod(path, stat.S_IRWXU | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
    return folder


def setUpModule():
    up_to_date_font_cache()


class DisplayEnvironments(unittest.TestCase):
    def test_every_run_shows_its_box_or_none_and_ends_clean(self):
        started = time.monotonic()
        results = []
        for first in range(0, RUNS, AT_ONCE):
            runs = [(index, subprocess.Popen([ISOLATED, "--keep", os.path.dirname(VESK7),
                                              "--keep", ARTIFACT_DIR, sys.executable, __file__,
                                              str(index)],
                                             stdout=subprocess.PIPE, stderr=subprocess.PIPE))
                    for index in range(first, min(RUNS, first + AT_ONCE))]
            for index, run in runs:
                out, err = run.communicate(timeout=300)
                try:
                    results.append((index, json.loads(out)))
                except ValueError:
                    results.append((index, {"faults": [f"the run could not be made: exit status "
                                                       f"{run.returncode}\n{err.decode()[-3000:]}"]}))
        counts = {}
        for _, result in results:
            if "path" in result:
                key = (f"{result['path']} box expected", "sway" if result["sway"] else "X only",
                       "bus" if result["bus"] else "no bus", "shown" if result["shown"] else "none")
                counts[key] = counts.get(key, 0) + 1
        print(f"\n{RUNS} runs in {time.monotonic() - started:.0f} s (VESK7_DRAWS={DRAWS}):",
              *(f"  {count:3} {', '.join(key)}" for key, count in sorted(counts.items())),
              sep="\n", flush=True)
        failures = [(index, result) for index, result in results if result["faults"]]
        if failures:
            shown = "\n".join(f"  run {index}: {describe(draw(index)[1])} {draw(index)[0]}: "
                              + "; ".join(result["faults"]) for index, result in failures[:5])
            self.fail(f"{len(failures)} of {RUNS} runs failed (VESK7_DRAWS={DRAWS} replays them):\n"
                      f"{shown}")


def show_box(extra, cwd=None):
    """Runs vesk7 (in `cwd`) on an X server and a session bus of its own,
    with `extra` over a sound session's variables, until its box is up, and
    closes it; returns the box's size, who drew it, and how the run ended."""
    with xvfb() as display, tempfile.TemporaryDirectory() as root:
        home = os.path.join(root, "home")
        os.mkdir(home, 0o700)
        env = {"PATH": fake_kdialog(root) + ":" + os.environ["PATH"], "HOME": home,
               "XDG_RUNTIME_DIR": os.environ["XDG_RUNTIME_DIR"], "DISPLAY": display, **extra}
        with session_bus(env) as env:
            start_accessibility_bus(env)
            process = subprocess.Popen([VESK7], env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                window = wait_for(lambda: next(iter(visible_windows(display, "Success",
                                                                    process.pid)), None),
                                  TIMEOUT, "the box")
                size = client_rect(display, window)
                drawn_by = toolkit_of(process.pid)
                send_close_request(display, window)
                stdout, stderr = process.communicate(timeout=TIMEOUT * PATIENCE)
            finally:
                process.kill()
    return size, drawn_by, process.returncode, stdout, stderr


class AsTheUserAsked(unittest.TestCase):
    """What the fuzz leaves out, as it asks Qt for more than a box: on a
    sound KDE session (an X server and a session bus of its own), the
    variables with which a user asks Qt for its messages or its aborts, or
    for a scale, are taken as asked."""

    def show(self, **extra):
        return show_box({"XDG_CURRENT_DESKTOP": "KDE", **extra})

    def test_asked_for(self):
        plain = self.show()
        self.assertRegex(plain[1], "^Qt [56] with KDE's theme$")
        self.assertEqual(plain[2:], (0, BANNER, b""))
        for case, extra, on_stderr in (
                ("Qt to end at its first warning", {"QT_FATAL_WARNINGS": "1"}, None),
                ("the same, LC_ALL the C locale", {"QT_FATAL_WARNINGS": "1", "LC_ALL": "C"}, None),
                ("Qt's platform messages", {"QT_LOGGING_RULES": "qt.qpa.*=true"}, b"qt.qpa."),
                ("a scale of 2", {"QT_SCALE_FACTOR": "2"}, None)):
            with self.subTest(case):
                size, drawn_by, status, stdout, stderr = self.show(**extra)
                self.assertEqual((drawn_by, status, stdout), (plain[1], 0, BANNER))
                if on_stderr is None:
                    self.assertEqual(stderr, b"")
                else:
                    self.assertIn(on_stderr, stderr)
                scale = float(extra.get("QT_SCALE_FACTOR", 1))
                for side in ("width", "height"):
                    self.assertAlmostEqual(size[side] / plain[0][side], scale, delta=0.15, msg=side)


class QuietChecks(unittest.TestCase):
    """What the fuzz draws once in many runs, made sure of: the Qt box's
    check of a Wayland socket whose path is too long for a socket's address
    says nothing, and the box goes on to the X display next in Qt's list."""

    def test_socket_path_too_long(self):
        _, drawn_by, *ended = show_box({"XDG_CURRENT_DESKTOP": "KDE", "WAYLAND_DISPLAY": "w" * 200,
                                        "QT_QPA_PLATFORM": "wayland;xcb"})
        self.assertRegex(drawn_by, "^Qt [56] with KDE's theme$")
        self.assertEqual(ended, [0, BANNER, b""])


class NothingReadFromTheWorkingFolder(unittest.TestCase):
    """What the fuzz cannot see, as it looks only for what a run writes: where
    HOME or an XDG folder is no path, the GTK 3 box reads nothing of the
    working folder. Each case's working folder holds, where GTK would look
    for it, a style sheet that makes the box's text three times as large."""

    def test_relative_folders(self):
        plain = show_box({})
        self.assertEqual(plain[1:], ("GTK 3", 0, BANNER, b""))
        for extra, sheet in (
                ({"XDG_CONFIG_HOME": "config"}, "config/gtk-3.0/gtk.css"),
                ({"HOME": "home"}, "home/.config/gtk-3.0/gtk.css"),
                ({"HOME": ""}, ".config/gtk-3.0/gtk.css"),
                ({"XDG_DATA_DIRS": "share:/usr/share", "GTK_THEME": "Large"},
                 "share/themes/Large/gtk-3.0/gtk.css")):
            with self.subTest(**extra), tempfile.TemporaryDirectory() as cwd:
                os.makedirs(os.path.dirname(os.path.join(cwd, sheet)))
                with open(os.path.join(cwd, sheet), "w") as f:
                    f.write("label { font-size: 36pt; }\n")
                self.assertEqual(show_box(extra, cwd), plain)


if __name__ == "__main__" and len(sys.argv) == 2 and sys.argv[1].isdigit():
    # Each run's servers log in a folder of its own: the runs at once would
    # otherwise clear one folder under each other's logs as each begins.
    os.environ["VESK7_TEST"] = f"{os.environ.get('VESK7_TEST') or 'run'}/run-{sys.argv[1]}"
    print(json.dumps(run_case(int(sys.argv[1]))))
elif __name__ == "__main__":
    unittest.main()
