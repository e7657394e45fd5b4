"""What a screen reader says of the box, under GNOME's window manager on X11."""
import shutil
import subprocess
import unittest

from harness import VESK7, as_of, wait_exit
from mutter import mutter_desktop
from orca import SAID, major_version, screen_reader, words_for_the_box


class ScreenReader(unittest.TestCase):
    def setUp(self):
        for program in ("mutter", "orca"):
            if not shutil.which(program):
                self.skipTest(f"{program} is not installed")
        desktop = mutter_desktop()
        try:
            self.env = desktop.__enter__()
        except RuntimeError as error:
            self.skipTest(f"mutter cannot run here: {error}")
        self.addCleanup(desktop.__exit__, None, None, None)
        reader = screen_reader(self.env)
        try:
            self.speech = reader.__enter__()
        except RuntimeError as error:
            self.skipTest(f"Orca cannot run here: {error}")
        self.addCleanup(reader.__exit__, None, None, None)

    def test_orca_says_the_title_the_text_and_the_button_in_order(self):
        def start():
            process = subprocess.Popen([VESK7], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, env=self.env)
            self.addCleanup(process.wait)
            self.addCleanup(process.kill)
            return process

        process, said = words_for_the_box(self.speech, start)
        self.assertEqual(said, as_of(major_version(), SAID), f"Orca said {said}")
        subprocess.run(["xdotool", "key", "Return"], env=self.env, check=True)
        self.assertEqual(wait_exit(process), 0)


if __name__ == "__main__":
    unittest.main()
