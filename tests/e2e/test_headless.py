"""The built program with no display and no terminal, stdout on a pipe."""
import subprocess
import unittest

from harness import BANNER, VESK7, headless_env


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
