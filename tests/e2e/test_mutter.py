"""The GTK dialog on X11 under GNOME's window manager, started from a focused
window as from a terminal: the frame's title, the keyboard focus, each way a
person ends it."""
import contextlib
import itertools
import shutil
import subprocess
import unittest

from harness import BANNER, VESK7, artifact, wait_exit, wait_for
from mutter import active_window, click, managed_window, mutter_desktop, title_bar
from wayland import read_text

names = itertools.count()


class UnderMutter(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not shutil.which("mutter"):
            raise unittest.SkipTest("mutter is not installed")
        cls.desktop = mutter_desktop()
        try:
            cls.env = cls.desktop.__enter__()
        except RuntimeError as error:
            raise unittest.SkipTest(f"mutter cannot run here: {error}")
        cls.display = cls.env["DISPLAY"]

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def key(self, key):
        """A key press through XTEST, to whichever window has the focus."""
        subprocess.run(["xdotool", "key", key], env=self.env, check=True)

    def wait_for_focus(self, window, what):
        try:
            wait_for(lambda: active_window(self.display) == int(window), 10, "the focus", 0.1)
        except TimeoutError:
            self.fail(f"{what} does not have the focus, window {active_window(self.display)} has")

    def focused_terminal(self, cleanup):
        """A window of another program, focused and typed into, as the
        terminal vesk7 is started from; `cleanup` registers its end."""
        title = f"terminal {next(names)}"
        terminal = subprocess.Popen(["xmessage", "-title", title, title], env=self.env,
                                    stderr=subprocess.DEVNULL)
        cleanup(terminal.wait)
        cleanup(terminal.kill)
        window = managed_window(self.display, title)
        self.wait_for_focus(window, "the terminal")
        self.key("shift")
        return window

    def start(self, cleanup):
        """vesk7 started from a focused terminal; the box once it has the
        focus. `cleanup` registers the end of both."""
        terminal = self.focused_terminal(cleanup)
        process = subprocess.Popen([VESK7], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=self.env)
        cleanup(process.stderr.close)
        cleanup(process.stdout.close)
        cleanup(process.wait)
        cleanup(process.kill)
        box = managed_window(self.display, "Success", pid=process.pid)
        self.wait_for_focus(box, "the box")
        return process, box, terminal

    def title_bar(self, box):
        return wait_for(lambda: title_bar(self.display, box), 10, "the box's title bar")

    def test_the_title_bar_reads_success(self):
        process, box, _ = self.start(self.addCleanup)
        bar = self.title_bar(box)
        shot = artifact("mutter-box.png")

        def reads_success():
            subprocess.run(["import", "-display", self.display, "-window", "root", shot],
                           check=True)
            return "Success" in read_text(shot, bar)

        # On a busy machine mutter may paint the bar a moment after it exists.
        wait_for(reads_success, 10, f"'Success' read in the title bar (see {shot})", 0.2)
        self.key("Return")
        self.assertEqual(wait_exit(process), 0)

    def test_each_way_of_dismissing_ends_the_run_and_gives_the_focus_back(self):
        def close_button(box):
            # Mutter puts the close button, a square as high as the title
            # bar, at the bar's right end.
            bar = self.title_bar(box)
            click(self.display, bar["x"] + bar["width"] - bar["height"] // 2,
                  bar["y"] + bar["height"] // 2)

        ways = {
            "return": lambda box: self.key("Return"),
            "escape": lambda box: self.key("Escape"),
            "close button": close_button,
        }
        for name, dismiss in ways.items():
            # Each case ends its programs, so that no box outlives it.
            with self.subTest(name), contextlib.ExitStack() as case:
                process, box, terminal = self.start(case.callback)
                dismiss(box)
                self.assertEqual(wait_exit(process, 5), 0)
                self.assertEqual(process.stdout.read(), BANNER)
                self.assertEqual(process.stderr.read(), b"")
                self.wait_for_focus(terminal, "the terminal")


if __name__ == "__main__":
    unittest.main()
