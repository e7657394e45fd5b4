"""What a screen reader says of the box, under GNOME's window manager on X11."""
import shutil
import subprocess
import unittest

from harness import VESK7, as_of, wait_exit, wait_for
from mutter import mutter_desktop
from orca import major_version, screen_reader

# What Orca says of the box, from its title to its button, by Orca's major
# version. Orca 48 (Debian 13) names a push button's role as AT-SPI does,
# "button", where Orca 43 (Debian 12) named it as ATK does, "push button"; and
# it ends the box's text with no full stop.
SAID = {
    43: ["alert Success.", "U R WINNER.", "OK push button."],
    48: ["alert Success.", "U R WINNER", "OK button."],
}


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
        before = len(self.speech.said())
        process = subprocess.Popen([VESK7], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, env=self.env)
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        wanted = as_of(major_version(), SAID)

        def up_to_the_button():
            said = self.speech.said()[before:]
            return said if wanted[-1] in said else None

        try:
            said = wait_for(up_to_the_button, 30, "Orca's words up to the button", 0.1)
        except TimeoutError:
            said = None
        self.assertEqual(said, wanted, f"Orca said {self.speech.said()[before:]}")
        subprocess.run(["xdotool", "key", "Return"], env=self.env, check=True)
        self.assertEqual(wait_exit(process), 0)


if __name__ == "__main__":
    unittest.main()
