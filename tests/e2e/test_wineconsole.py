"""vesk7.exe started as from the desktop: Wine's wineconsole starts it the way
Explorer starts a console program, in a new console window of its own. What a
person sees there is read back from a screenshot; Return on the box ends both
windows and the program."""
import os
import shutil
import subprocess
import tempfile
import unittest

import wine
from harness import (artifact, built_by, find_window, press, server_log, tesseract, wait_exit,
                     wait_for, wait_gone, xvfb)

INSTALLED = r"C:\vesk7\vesk7.exe"

# Rows of the banner that OCR reads back whole; the frame rows of "=" and the
# rows with runs of spaces between words it does not.
LEGIBLE_ROWS = ("[!] Write Lisense infomation!", "This is Vesk 7",
                'if output "U R WINNER" ,it succeeds', "[!] Now Game begin.")


def screenshot(display, window, path):
    """Saves the screen's area under the window, and whatever lies over it."""
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                              env=dict(os.environ, DISPLAY=display), capture_output=True,
                              text=True, check=True).stdout
    area = dict(line.split("=", 1) for line in geometry.split())
    subprocess.run(["import", "-display", display, "-window", "root", "-crop",
                    f"{area['WIDTH']}x{area['HEIGHT']}+{area['X']}+{area['Y']}", "+repage",
                    path], check=True)


def read_rows(image):
    """The image's text lines as OCR reads them, each stripped of frame characters.
    Doubled in size, the console's small font reads back whole; as one block of
    text, the box's line comes out as a row of its own."""
    with tempfile.NamedTemporaryFile(suffix=".png") as large:
        subprocess.run(["convert", image, "-resize", "200%", large.name], check=True)
        text = tesseract(large.name, "stdout", "--psm", "6")
    return [line.strip(" =") for line in text.splitlines()]


def not_read_back(rows):
    """What the screenshot should show and the rows OCR read lack: the banner's
    legible rows, and the box's text on a row of its own, its narrow spaces lost."""
    unread = [row for row in LEGIBLE_ROWS if row not in rows]
    if "URWINNER" not in [row.replace(" ", "") for row in rows]:
        unread.append("U R WINNER, in the box")
    return unread


def stop(process):
    """Ends a launcher a failed test left waiting; the prefix's server ends the rest."""
    if process.poll() is None:
        process.kill()
    process.wait()


class StartedFromTheDesktop:
    """Mixed into one test case per build: `arch` names the Wine (see wine.py)
    and `exe` the program under test. One prefix and X server for the class."""
    arch = ""
    exe = ""
    timeout = 120  # seconds for each thing awaited; an emulated Wine is slow

    @classmethod
    def setUpClass(cls):
        built_by(cls.arch, cls.exe)
        cls.display = cls.enterClassContext(xvfb())
        cls.prefix = cls.enterClassContext(wine.prefix(cls.arch))
        cls.env = dict(os.environ, **cls.prefix, DISPLAY=cls.display)

    def in_new_console(self, *command):
        """Starts the command line in a new console window, as Explorer does.
        wineconsole waits for the program and exits with the program's status."""
        log = self.enterContext(server_log("wineconsole"))
        return subprocess.Popen(wine.command(self.arch, "wineconsole", *command), env=self.env,
                                stdin=subprocess.DEVNULL, stdout=log, stderr=log)

    def test_console_window_shows_the_banner_under_the_box_and_return_ends_both(self):
        # Where a user would unpack it; the console window is titled with it.
        folder = os.path.join(self.prefix["WINEPREFIX"], "drive_c", "vesk7")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(self.exe, os.path.join(folder, "vesk7.exe"))
        run = self.in_new_console(INSTALLED)
        self.addCleanup(stop, run)
        box = find_window(self.display, "Success", self.timeout)
        console = find_window(self.display, INSTALLED, self.timeout)
        self.assertIsNone(run.poll(), "the program ended while its box was open")

        image = artifact(f"wineconsole-{type(self).__name__.lower()}.png")

        def all_read_back():
            screenshot(self.display, console, image)
            unread = not_read_back(read_rows(image))
            if unread:
                raise AssertionError(f"not read back from {image}: {unread}")
            return True

        # The console paints on its own time: read until all is there.
        wait_for(all_read_back, self.timeout, "the banner and the box's text", 0.5)

        press(self.display, box, "Return")
        self.assertEqual(wait_exit(run, self.timeout), 0)
        wait_gone(self.display, "Success", self.timeout)
        wait_gone(self.display, INSTALLED, self.timeout)

    def test_the_status_read_is_the_programs_own(self):
        run = self.in_new_console("cmd", "/c", "exit", "3")
        self.addCleanup(stop, run)
        self.assertEqual(wait_exit(run, self.timeout), 3)


class Win64(StartedFromTheDesktop, unittest.TestCase):
    arch = "win64"
    exe = os.environ["VESK7_WIN64"]


# Under emulation: run this one alone, under scripts/with-binfmt i386.
class Win32(StartedFromTheDesktop, unittest.TestCase):
    arch = "win32"
    exe = os.environ["VESK7_WIN32"]


if __name__ == "__main__":
    unittest.main()
