"""The GTK dialog under GNOME Shell on Wayland, started from a focused terminal
as a person starts it: the box must take the keyboard focus, one key must end
the run with status 0, and the terminal must get its focus back."""
import os
import shutil
import subprocess
import unittest

from gnome_shell import Unavailable, headless_gnome_shell
from harness import DIES_WITH_TEST, VESK7, artifact, wait_for
from wayland import read_text

# GTK sends it as the app id, and the shell shows it as the window's class.
APP_ID = os.environ["VESK7_APP_ID"]


class GnomeShellDialog(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not shutil.which("foot"):
            raise unittest.SkipTest("foot, the terminal the box is started from, is not installed")
        try:
            cls.shell = cls.enterClassContext(headless_gnome_shell())
        except Unavailable as reason:
            raise unittest.SkipTest(str(reason))

    def focused(self):
        window = self.shell.focused()
        return window and (window["wm-class"], window["title"])

    def test_started_from_a_focused_terminal_the_box_takes_the_focus_and_gives_it_back(self):
        home = self.shell.env["HOME"]
        statuses, errors = os.path.join(home, "statuses"), os.path.join(home, "errors")
        # Each Return typed into the terminal runs vesk7 from its shell.
        script = f'while read _; do "$VESK7" 2>>{errors}; echo $? >>{statuses}; done'
        terminal = subprocess.Popen([*DIES_WITH_TEST, "foot", "--", "sh", "-c", script],
                                    env=dict(self.shell.env, VESK7=VESK7, LANG="C.UTF-8"),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        self.addCleanup(terminal.wait)
        self.addCleanup(terminal.kill)
        wait_for(lambda: self.focused() == ("foot", "foot"), 30, "the terminal to take the focus")

        for run, key in enumerate(["Return", "Escape"], 1):
            with self.subTest(key):
                self.shell.press_after_new_window("Return")
                wait_for(lambda: self.focused() == (APP_ID, "Success"), 30,
                     "the box to take the focus from the terminal")
                if run == 1:
                    shot = artifact("gnome-box.png")
                    self.shell.screenshot(shot, window_only=True)
                    # The title bar GTK draws itself on GNOME, and what is inside.
                    self.assertEqual(read_text(shot, _whole(shot)), ["Success", "U R WINNER", "OK"])
                    # For people to look at: by now the opening animation has ended.
                    self.shell.screenshot(artifact("gnome-desktop.png"))
                self.shell.press_after_new_window(key)
                wait_for(lambda: _lines(statuses)[run - 1:], 10, f"vesk7 to end after {key}")
                self.assertEqual(_lines(statuses)[run - 1], "0")
                wait_for(lambda: self.focused() == ("foot", "foot"), 10,
                     "the terminal to get its focus back")
                self.assertNotIn("Success", [w["title"] for w in self.shell.windows()])
        self.assertEqual(_lines(errors), [])


def _lines(path):
    try:
        with open(path) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def _whole(png):
    size = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True, text=True,
                          check=True).stdout.split()
    return {"x": 0, "y": 0, "width": int(size[0]), "height": int(size[1])}


if __name__ == "__main__":
    unittest.main()
