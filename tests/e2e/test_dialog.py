"""The GTK dialog met the way a person meets it, on the display named on the
command line: `bare_x`, a private X server with nothing else, or `wayland`,
a private headless sway with XWayland off (see desktop.py). Runs inside its
own D-Bus session, so that the accessibility bus is there."""
import contextlib
import glob
import importlib
import os
import subprocess
import sys
import time
import unittest

import pyatspi

import bare_x
from accessibility import boxes_of, contents
from gl_driver import gl_drivers
from harness import (BANNER, VESK7, artifact, read_exactly, reads_as, wait_exit, wait_for,
                     xvfb)
from x11 import X11Desktop, xprop

DESKTOP = sys.argv.pop(1) if len(sys.argv) > 1 else "bare_x"
# The name of the desktop entry, by which the compositor finds the icon.
APP_ID = os.environ["VESK7_APP_ID"]


class OnWayland:
    """What holds on Wayland alone: a native window, what it reads, and the
    X server left alone when one is named too."""

    def test_waits_in_a_native_window_titled_success_that_shows_text_and_ok(self):
        process, window = self.start()
        node = next(node for node in self.desktop.nodes() if node["id"] == window.id)
        self.assertEqual(node["shell"], "xdg_shell")  # not XWayland
        self.assertEqual(window.app, APP_ID)
        self.assertEqual(read_exactly(process.stdout, len(BANNER)), BANNER)
        self.assertIsNone(process.poll(), "the process ended while its box was open")
        shot = artifact("wayland-box.png")

        def read_back():
            # From the pixels inside the window's frame, where it is now: the
            # title bar, the text and the button's label, and nothing else.
            now = self.desktop.find("Success", pid=process.pid)
            lines = sum(self.desktop.read_box(now, shot), [])
            if not reads_as(lines, ["Success", "U R WINNER", "OK"]):
                raise AssertionError(f"read back from {shot}: {lines}, the title bar read at "
                                     f"{self.desktop.title_bar(now)}, the box at {now.client}")
            return True

        # The window may have the focus before its first frame is on the screen.
        wait_for(read_back, 30, "the window's title, text and button", 0.2)
        self.desktop.press("Return")
        self.assertEqual(wait_exit(process), 0)

    def test_with_an_x_display_named_too_the_window_opens_on_wayland(self):
        with xvfb() as display:
            process, window = self.start(dict(self.desktop.env, DISPLAY=display))
            self.assertEqual(window.title, "Success")
            # GTK opens one display only, and the window is on Wayland already.
            x_env = dict(os.environ, DISPLAY=display)
            subprocess.run(["xdotool", "getdisplaygeometry"], env=x_env, check=True,
                           capture_output=True)  # the X server answers
            on_x = subprocess.run(["xdotool", "search", "--name", "^Success$"], env=x_env,
                                  capture_output=True)
            self.assertEqual(on_x.stdout, b"")
            self.desktop.press("Return")
            self.assertEqual(wait_exit(process), 0)
            self.assertEqual(process.stderr.read(), b"")


class Dialog(*{"wayland": (OnWayland,)}.get(DESKTOP, ()), unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = cls.enterClassContext(importlib.import_module(DESKTOP).session())

    def start(self, env=None):
        """vesk7 on the desktop, and its window once shown (and focused,
        where the desktop gives a new window the focus). This run's own: the
        window of a run that has just ended may linger a moment."""
        process = subprocess.Popen([VESK7], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=env or self.desktop.env)
        self.addCleanup(process.kill)
        self.addCleanup(process.stdout.close)
        self.addCleanup(process.stderr.close)
        return process, self.desktop.find("Success", pid=process.pid,
                                          focused=self.desktop.focuses_new_windows)

    def test_waits_in_the_box_with_the_whole_banner_already_out(self):
        process, window = self.start()
        self.assertEqual(read_exactly(process.stdout, len(BANNER)), BANNER)
        time.sleep(0.3)
        self.assertIsNone(process.poll(), "the process ended while its box was open")
        self.desktop.screenshot(artifact({"bare_x": "box.png"}.get(DESKTOP, f"{DESKTOP}-box.png")))
        self.desktop.press("Return", window)
        self.assertEqual(wait_exit(process), 0)

    def test_the_title_bar_is_the_desktops_where_it_draws_them_and_the_box_is_centred(self):
        process, window = self.start()

        def framed():
            now = self.desktop.now(window)
            if (self.desktop.title_bar(now) is not None) != self.desktop.draws_title_bars:
                raise AssertionError(f"whose title bar: box {now.frame} around {now.client}")
            return now

        # The desktop may still be framing a new window: sway lists a window
        # it has just mapped with no border for a moment (tens of ms, more
        # on a busy machine), then with the title bar that the box asked for
        # before its first frame.
        window = wait_for(framed, 10, "the desktop's frame around the box", 0.1)
        # On X11 the box places itself; a Wayland compositor places windows
        # as it sees fit.
        if isinstance(self.desktop, X11Desktop):
            for axis, off in self.desktop.from_centre(window).items():
                with self.subTest(axis=axis):
                    self.assertLessEqual(abs(off), 2, f"box {window.frame}")
        self.desktop.press("Return", window)
        self.assertEqual(wait_exit(process), 0)

    def test_each_way_of_dismissing_ends_the_run_with_status_0(self):
        ways = {
            "enter": lambda window: self.desktop.press("Return", window),
            "space": lambda window: self.desktop.press("space", window),
            "escape": lambda window: self.desktop.press("Escape", window),
            "close request": self.desktop.close,
        }
        for name, dismiss in ways.items():
            with self.subTest(name):
                process, window = self.start()
                dismiss(window)
                status = wait_exit(process, 5)
                self.assertEqual(status, 0, self.still_running(process, window, name)
                                 if status is None else f"status {status} after the {name}")
                self.assertEqual(process.stdout.read(), BANNER)
                self.assertEqual(process.stderr.read(), b"")

    def still_running(self, process, window, dismissal):
        """What shows of a box whose run goes on after `dismissal`: whether
        its window is still there (the box missed it) or gone (the run hangs
        on its way out), where each thread of the run waits, and what it has
        written to stderr."""
        shown = [w for w in self.desktop.windows() if w.id == window.id]
        said = [f"vesk7 runs on after the {dismissal}; its window {window.id} is "
                + (f"still shown: {shown[0]}" if shown else "gone")]
        if shown and isinstance(self.desktop, X11Desktop):
            said.append(f"its close protocols: {xprop(self.desktop.display, window.id, 'WM_PROTOCOLS')}")
        for task in sorted(glob.glob(f"/proc/{process.pid}/task/*")):
            with contextlib.suppress(OSError):
                with open(f"{task}/stat") as stat, open(f"{task}/wchan") as wchan:
                    fields = stat.read().rsplit(")", 1)
                    said.append(f"thread {os.path.basename(task)} {fields[0].split('(', 1)[1]}: "
                                f"state {fields[1].split()[0]}, waiting in {wchan.read() or '-'}")
        said.append(f"stderr so far: {read_exactly(process.stderr, 4096, 0.5)!r}")
        return "\n".join(said)

    def test_assistive_technology_sees_an_alert_with_text_and_one_ok_button(self):
        process, window = self.start()
        boxes = boxes_of(process.pid)
        self.assertEqual([(box.getRole(), box.name) for box in boxes],
                         [(pyatspi.ROLE_ALERT, "Success")])
        labels, buttons, icons = contents(boxes[0])
        self.assertIn("U R WINNER", labels)
        self.assertEqual(buttons, ["OK"])
        self.assertEqual(icons, [])
        self.desktop.press("Return", window)
        self.assertEqual(wait_exit(process), 0)


class FirstOnItsDisplay(unittest.TestCase):
    """The box where nothing ran before it: an X server forgets what GDK
    learnt of GL once its last client has gone, so this is every box of a
    program that runs alone on its display."""

    def test_loads_no_gl_driver_unless_the_user_asks_for_gl(self):
        # The user's own GDK_GL stands, and shows what a GL driver maps here.
        cases = {"no desktop named": {}, "GNOME": {"XDG_CURRENT_DESKTOP": "GNOME"},
                 "GDK_GL=always": {"GDK_GL": "always"}}
        for name, settings in cases.items():
            with self.subTest(name), importlib.import_module(DESKTOP).session() as desktop:
                with subprocess.Popen([VESK7], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL,
                                      env=dict(desktop.env, **settings)) as process:
                    window = desktop.find("Success", pid=process.pid,
                                          focused=desktop.focuses_new_windows)
                    mapped = gl_drivers(process.pid)
                    desktop.press("Return", window)
                    self.assertEqual(wait_exit(process), 0)
                if "GDK_GL" in settings:
                    self.assertNotEqual(mapped, [], "the user's GDK_GL was not followed")
                else:
                    self.assertEqual(mapped, [])


if DESKTOP == "bare_x":
    class BrokenAccessibilityBus(unittest.TestCase):
        def test_an_unreachable_accessibility_bus_leaves_stderr_clean(self):
            with bare_x.session() as desktop:
                env = dict(desktop.env, AT_SPI_BUS_ADDRESS="unix:path=/nonexistent/at-spi-bus")
                with subprocess.Popen([VESK7], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, env=env) as process:
                    window = desktop.find("Success")
                    desktop.press("Return", window)
                    self.assertEqual(wait_exit(process), 0)
                    self.assertEqual(process.stderr.read(), b"")


if __name__ == "__main__":
    unittest.main()
