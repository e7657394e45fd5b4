"""The Windows executables: the shipping win32 one checked as a file, and the
win64 one, built from the same sources, run under Wine with a real key press."""
import os
import re
import subprocess
import unittest

import wine
from harness import BANNER, built_by, find_window, press, wait_exit, xvfb

WIN32_EXE = os.environ["VESK7_WIN32"]
WIN64_EXE = os.environ["VESK7_WIN64"]
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll"}


def headers(exe):
    return subprocess.run(["i686-w64-mingw32-objdump", "-p", exe], capture_output=True,
                          text=True, check=True).stdout


class Win32Executable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.headers = headers(built_by("win32", WIN32_EXE))

    def test_is_a_pe32_console_program_for_i386(self):
        self.assertRegex(self.headers, r"file format pei-i386")
        self.assertRegex(self.headers, r"Subsystem\s+00000003\s+\(Windows CUI\)")

    def test_takes_message_box_a_from_user32(self):
        user32 = self.headers.split("DLL Name: USER32.dll", 1)[1].split("DLL Name:", 1)[0]
        self.assertRegex(user32, r"\bMessageBoxA\b")

    def test_needs_no_dll_beyond_the_system(self):
        dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", self.headers)}
        self.assertLessEqual(dlls, SYSTEM_DLLS)

    def test_has_aslr_and_dep(self):
        flags = int(re.search(r"DllCharacteristics\s+([0-9a-f]+)", self.headers).group(1), 16)
        self.assertTrue(flags & 0x0040, "DYNAMIC_BASE")
        self.assertTrue(flags & 0x0100, "NX_COMPAT")
        self.assertRegex(subprocess.run(["i686-w64-mingw32-objdump", "-h", WIN32_EXE],
                                        capture_output=True, text=True).stdout,
                         r"\.reloc", "ASLR needs relocations")


class UnderWine(unittest.TestCase):
    """One prefix and X server for the class: making a prefix takes seconds."""

    @classmethod
    def setUpClass(cls):
        built_by("win64", WIN64_EXE)
        cls.display = cls.enterClassContext(xvfb())
        cls.env = dict(os.environ, **cls.enterClassContext(wine.prefix("win64")),
                       DISPLAY=cls.display)

    def test_banner_then_box_then_exit_0_on_enter(self):
        with subprocess.Popen(wine.command("win64", WIN64_EXE), env=self.env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL) as run:
            window = find_window(self.display, "Success", timeout=60)
            self.assertIsNone(run.poll(), "the process ended while its box was open")
            press(self.display, window, "Return")
            self.assertEqual(wait_exit(run, 20), 0)
            # The Windows C runtime writes each newline as CR LF.
            self.assertEqual(run.stdout.read().replace(b"\r\n", b"\n"), BANNER)


if __name__ == "__main__":
    unittest.main()
