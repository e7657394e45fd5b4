"""The GTK dialog on a private headless Wayland compositor, with XWayland off.
Runs inside its own D-Bus session, so that the accessibility bus is there."""
import os
import subprocess
import unittest

import pyatspi

from accessibility import boxes_of, contents
from harness import BANNER, VESK7, artifact, read_exactly, wait_exit, wait_for, xvfb
from wayland import (close, headless_sway, press, read_text, screenshot, toplevels,
                     wait_for_focused_toplevel)

# The name of the desktop entry, by which the compositor finds the icon.
APP_ID = os.environ["VESK7_APP_ID"]

class WaylandDialog(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = cls.enterClassContext(headless_sway())

    def start(self, env=None):
        """vesk7 in the compositor, and its window once that has the focus."""
        process = subprocess.Popen([VESK7], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=env or self.env)
        self.addCleanup(process.kill)
        self.addCleanup(process.stdout.close)
        self.addCleanup(process.stderr.close)
        return process, wait_for_focused_toplevel(self.env, process.pid)

    def test_waits_in_a_native_window_titled_success_that_shows_text_and_ok(self):
        process, window = self.start()
        self.assertEqual(window["name"], "Success")
        self.assertEqual(window["shell"], "xdg_shell")  # not XWayland
        self.assertEqual(window["app_id"], APP_ID)
        self.assertEqual(read_exactly(process.stdout, len(BANNER)), BANNER)
        self.assertIsNone(process.poll(), "the process ended while its box was open")
        shot = artifact("wayland-box.png")

        def read_back():
            # From the pixels inside the window's frame, where it is now: the
            # title bar, the text and the button's label, and nothing else.
            rect = next(node for node in toplevels(self.env) if node["pid"] == process.pid)["rect"]
            screenshot(self.env, shot)
            lines = read_text(shot, rect)
            if lines != ["Success", "U R WINNER", "OK"]:
                raise AssertionError(f"read back from {shot}: {lines}")
            return True

        # The window may have the focus before its first frame is on the screen.
        wait_for(read_back, 30, "the window's title, text and button", 0.2)
        press(self.env, "Return")
        self.assertEqual(wait_exit(process), 0)

    def test_each_way_of_dismissing_ends_the_run_with_status_0(self):
        ways = {
            "enter": lambda window: press(self.env, "Return"),
            "space": lambda window: press(self.env, "space"),
            "escape": lambda window: press(self.env, "Escape"),
            "close request": lambda window: close(self.env, window),
        }
        for name, dismiss in ways.items():
            with self.subTest(name):
                process, window = self.start()
                dismiss(window)
                self.assertEqual(wait_exit(process), 0)
                self.assertEqual(process.stdout.read(), BANNER)
                self.assertEqual(process.stderr.read(), b"")

    def test_assistive_technology_sees_an_alert_with_text_and_one_ok_button(self):
        process, _ = self.start()
        boxes = boxes_of(process.pid)
        self.assertEqual([(box.getRole(), box.name) for box in boxes],
                         [(pyatspi.ROLE_ALERT, "Success")])
        labels, buttons, icons = contents(boxes[0])
        self.assertIn("U R WINNER", labels)
        self.assertEqual(buttons, ["OK"])
        self.assertEqual(icons, [])
        press(self.env, "Return")
        self.assertEqual(wait_exit(process), 0)

    def test_with_an_x_display_named_too_the_window_opens_on_wayland(self):
        with xvfb() as display:
            process, window = self.start(dict(self.env, DISPLAY=display))
            self.assertEqual(window["name"], "Success")
            # GTK opens one display only, and the window is on Wayland already.
            x_env = dict(os.environ, DISPLAY=display)
            subprocess.run(["xdotool", "getdisplaygeometry"], env=x_env, check=True,
                           capture_output=True)  # the X server answers
            on_x = subprocess.run(["xdotool", "search", "--name", "^Success$"], env=x_env,
                                  capture_output=True)
            self.assertEqual(on_x.stdout, b"")
            press(self.env, "Return")
            self.assertEqual(wait_exit(process), 0)
            self.assertEqual(process.stderr.read(), b"")


if __name__ == "__main__":
    unittest.main()
