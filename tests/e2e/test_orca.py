"""What a screen reader says of the box, under GNOME's window manager on X11:
the GTK 3 box, and, with the desktop named GNOME, GNOME's own box where
libadwaita is 1.5 or later (GTK 3's still where it is older)."""
import subprocess
import unittest

import mutter
from harness import VESK7, as_of, wait_exit
from orca import SAID, SAID_GNOME, major_version, screen_reader, words_for_the_box
from seen_box import gnomes_own_box


class ScreenReader(unittest.TestCase):
    def setUp(self):
        self.desktop = self.enterContext(mutter.session())
        self.speech = self.enterContext(screen_reader(self.desktop.env))

    def hear_the_box(self, **desktop):
        """What Orca says of a box started with `desktop` added to the
        session's environment, against what it must say of that box."""
        env = dict(self.desktop.env, **desktop)
        expected = as_of(major_version(), SAID_GNOME if gnomes_own_box(env) else SAID)

        def start():
            process = subprocess.Popen([VESK7], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, env=env)
            self.addCleanup(process.wait)
            self.addCleanup(process.kill)
            return process

        process, said = words_for_the_box(self.speech, start, expected[-1])
        self.desktop.press("Return")
        self.assertEqual(wait_exit(process), 0)
        self.assertEqual(said, expected, f"Orca said {said}")

    def test_orca_says_the_title_the_text_and_the_button_in_order(self):
        self.hear_the_box()

    def test_orca_says_the_gnome_box_as_gnomes_own_alerts(self):
        self.hear_the_box(XDG_CURRENT_DESKTOP="GNOME")


if __name__ == "__main__":
    unittest.main()
