"""The built program with no display and no terminal, stdout on a pipe."""
import os
import subprocess
import unittest

VESK7 = os.environ["VESK7"]
with open(os.environ["BANNER_FILE"], "rb") as f:
    BANNER = f.read()


def headless_env():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    return env


def run(args=(), **kwargs):
    # A new session has no controlling terminal, so no box can be shown.
    return subprocess.run([VESK7, *args], stdin=subprocess.DEVNULL, capture_output=True,
                          env=headless_env(), start_new_session=True, timeout=20, **kwargs)


class Headless(unittest.TestCase):
    def test_writes_exactly_the_banner_and_exits_0(self):
        result = run()
        self.assertEqual(result.stdout, BANNER)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.returncode, 0)

    def test_arguments_change_nothing(self):
        for args in (["--help"], ["-x", "y", "z"], ["--display=:99", "--gtk-debug=all"]):
            with self.subTest(args=args):
                result = run(args)
                self.assertEqual(result.stdout, BANNER)
                self.assertEqual(result.stderr, b"")
                self.assertEqual(result.returncode, 0)


if __name__ == "__main__":
    unittest.main()
