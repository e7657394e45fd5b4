"""The shipping 32-bit executable, run under 32-bit Wine on QEMU's user-mode
emulator; ctest starts this under scripts/with-binfmt i386."""
import os
import subprocess
import tempfile
import unittest

import wine
from harness import (BANNER, artifact, as_of, built_by, find_window, headless_env, press, wait_exit,
                     wait_for, xvfb)

WIN32_EXE = os.environ["VESK7_WIN32"]
# The Windows C runtime writes each newline as CR LF.
WINDOWS_BANNER = BANNER.replace(b"\n", b"\r\n")
# Emulated start-up takes seconds; the first in a new prefix, far longer.
START = 300
# Wine's reason why the program's own window, the box, could not be made, by
# Wine's major version: Wine 8.0 (Debian 12) names the X server and $DISPLAY,
# Wine 10.0 (Debian 13) a display server and its variables.
NO_DISPLAY = {
    8: b'L"Make sure that your X server is running and that $DISPLAY is set correctly."',
    10: b'L"Make sure that your display server is running and that its variables are set."',
}


def contents(file):
    file.seek(0)
    return file.read()


def wait_drawn(display, window, timeout=60.0):
    """Returns once the window shows more than one colour, its text drawn:
    under emulation it is mapped well before it is painted."""
    def painted():
        shot = subprocess.run(["import", "-display", display, "-window", window, "png:-"],
                              capture_output=True, check=True).stdout
        colours = subprocess.run(["identify", "-format", "%k", "png:-"], input=shot,
                                 capture_output=True, check=True).stdout
        return int(colours) > 1

    wait_for(painted, timeout, "the box painted", 0.2)


class Win32UnderEmulatedWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        built_by("win32", WIN32_EXE)
        cls.wine = cls.enterClassContext(wine.prefix("win32"))

    def tearDown(self):
        # The next test starts its own desktop on its own display, or none.
        wine.stop_server(self.wine)

    def start(self, env):
        """vesk7.exe under Wine, its stdout and stderr going to files: Wine's own
        processes inherit them and may outlive it, so a pipe would not see its end."""
        out = self.enterContext(tempfile.TemporaryFile())
        err = self.enterContext(tempfile.TemporaryFile())
        run = subprocess.Popen(wine.command("win32", WIN32_EXE), env=env,
                               stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        return run, out, err

    def test_banner_then_box_then_exit_0_on_enter(self):
        with xvfb() as display:
            run, out, _ = self.start(dict(os.environ, **self.wine, DISPLAY=display))
            window = find_window(display, "Success", timeout=START)
            self.assertIsNone(run.poll(), "the process ended while its box was open")
            wait_drawn(display, window)
            subprocess.run(["import", "-display", display, "-window", "root",
                            artifact("win32-box.png")], check=True)
            press(display, window, "Return")
            self.assertEqual(wait_exit(run, 60), 0)
            self.assertEqual(contents(out), WINDOWS_BANNER)

    def test_with_no_display_the_box_fails_and_the_exit_status_is_0(self):
        run, out, err = self.start(headless_env(**dict(self.wine, WINEDEBUG="err+winediag")))
        self.assertEqual(wait_exit(run, START), 0)
        self.assertEqual(contents(out), WINDOWS_BANNER)
        self.assertIn(as_of(wine.major_version("win32"), NO_DISPLAY), contents(err))


if __name__ == "__main__":
    unittest.main()
