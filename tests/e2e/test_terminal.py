"""The box on a pseudo-terminal when there is no display."""
import os
import signal
import tempfile
import termios
import time
import unittest

from harness import BANNER, BOX, VESK7, headless_env, read_until, start_on_terminal, wait_exit

# Enters raw mode as its very first act, and restores the settings on a key.
RAW_AT_ONCE = os.environ["RAW_AT_ONCE"]


class TerminalBox(unittest.TestCase):
    def start(self, stdout=None, env=None, program=VESK7):
        process, master, terminal, self.before = start_on_terminal(env or headless_env(), stdout,
                                                                   program)
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, terminal)
        self.addCleanup(process.stderr.close)
        self.addCleanup(process.kill)
        self.terminal = terminal
        return process, master

    def test_drawn_after_the_banner_and_dismissed_by_each_key(self):
        for name, key in (("enter", b"\r"), ("space", b" "), ("escape", b"\x1b")):
            with self.subTest(name):
                process, master = self.start()
                screen = read_until(master, BOX)
                banner_end = screen.find(BANNER.replace(b"\r", b"")) + len(BANNER)
                self.assertGreater(banner_end, len(BANNER) - 1, "no banner on the terminal")
                self.assertGreater(screen.find(BOX, banner_end), -1, "no box after the banner")
                os.write(master, key)
                self.assertEqual(wait_exit(process), 0)
                self.assertEqual(process.stderr.read(), b"")
                self.assertEqual(termios.tcgetattr(self.terminal), self.before)

    def test_redirected_stdout_holds_just_the_banner_and_the_box_still_shows(self):
        with tempfile.TemporaryFile() as stdout:
            process, master = self.start(stdout)
            self.assertIn(BOX, read_until(master, BOX))
            os.write(master, b"\r")
            self.assertEqual(wait_exit(process), 0)
            stdout.seek(0)
            self.assertEqual(stdout.read(), BANNER)

    def test_settings_from_before_are_those_from_before_a_quick_program_starts(self):
        for _ in range(20):  # the program need not win the race every time to show the fault
            process, master = self.start(program=RAW_AT_ONCE)
            self.assertTrue(self.before[3] & termios.ICANON, "raw before the start")
            os.write(master, b"\r")
            self.assertEqual(wait_exit(process), 0)
            self.assertEqual(termios.tcgetattr(self.terminal), self.before)

    def test_ctrl_c_ends_the_run_and_leaves_the_terminal_as_it_was(self):
        process, master = self.start()
        read_until(master, BOX)
        os.write(master, b"\x03")
        self.assertEqual(wait_exit(process), -signal.SIGINT)
        self.assertEqual(termios.tcgetattr(self.terminal), self.before)

    def test_a_display_that_does_not_exist_falls_through_to_the_terminal(self):
        process, master = self.start(env=headless_env(DISPLAY=":4711"))
        self.assertIn(BOX, read_until(master, BOX, timeout=5))
        os.write(master, b"\r")
        self.assertEqual(wait_exit(process), 0)
        self.assertEqual(process.stderr.read(), b"")

    def test_stays_open_until_a_key_comes(self):
        process, master = self.start()
        read_until(master, BOX)
        time.sleep(0.5)
        self.assertIsNone(process.poll())
        os.write(master, b" ")
        self.assertEqual(wait_exit(process), 0)


if __name__ == "__main__":
    unittest.main()
