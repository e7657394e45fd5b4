"""What a screen reader says of the box, under GNOME's window manager on X11."""
import subprocess
import unittest

import mutter
from harness import VESK7, as_of, wait_exit
from orca import SAID, major_version, screen_reader, words_for_the_box


class ScreenReader(unittest.TestCase):
    def setUp(self):
        self.desktop = self.enterContext(mutter.session())
        self.speech = self.enterContext(screen_reader(self.desktop.env))

    def test_orca_says_the_title_the_text_and_the_button_in_order(self):
        def start():
            process = subprocess.Popen([VESK7], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, env=self.desktop.env)
            self.addCleanup(process.wait)
            self.addCleanup(process.kill)
            return process

        process, said = words_for_the_box(self.speech, start)
        self.assertEqual(said, as_of(major_version(), SAID), f"Orca said {said}")
        self.desktop.press("Return")
        self.assertEqual(wait_exit(process), 0)


if __name__ == "__main__":
    unittest.main()
