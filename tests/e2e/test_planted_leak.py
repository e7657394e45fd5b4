"""The sanitizer build's leak check, where the toolkits' own leaks are
suppressed (src/toolkit_leaks.cpp): a copy of vesk7 that loses seven bytes in
its own code, run where each toolkit is loaded and fails to start, must fail
with that leak reported and no other."""
import os
import re
import subprocess
import unittest

from harness import BANNER, headless_env, kept_output

PLANTED_LEAK = os.environ["PLANTED_LEAK"]

# Where each box's toolkit is loaded and then finds no display it can open.
TOOLKITS_THAT_FAIL = {
    "GTK 4 and libadwaita (GNOME named)": {"DISPLAY": ":4711", "XDG_CURRENT_DESKTOP": "GNOME"},
    "GTK 3": {"DISPLAY": ":4711", "XDG_CURRENT_DESKTOP": "XFCE"},
    "GTK 4 on a Wayland socket that is not there": {
        "WAYLAND_DISPLAY": "/nonexistent/wayland-0", "XDG_CURRENT_DESKTOP": "GNOME"},
}


class PlantedLeak(unittest.TestCase):
    def test_only_the_planted_leak_is_reported(self):
        for name, extra in TOOLKITS_THAT_FAIL.items():
            with self.subTest(name):
                result = subprocess.run([PLANTED_LEAK], env=headless_env(**extra),
                                        stdin=subprocess.DEVNULL, capture_output=True,
                                        start_new_session=True, timeout=60)
                report = result.stderr.decode(errors="replace")
                leaks = re.findall(r"(Direct|Indirect) leak of \d+ byte", report)
                if (result.returncode == 0 or result.stdout != BANNER or leaks != ["Direct"]
                        or "lose_seven_bytes" not in report
                        or "7 byte(s) leaked in 1 allocation(s)" not in report):
                    kept = kept_output("planted-leak-" + re.sub(r"\W+", "-", name),
                                       result.stdout, result.stderr)
                    self.fail(f"status {result.returncode}, leaks {leaks}; {kept}")


if __name__ == "__main__":
    unittest.main()
