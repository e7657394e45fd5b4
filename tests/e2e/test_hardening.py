"""The Linux executable carries the usual hardening."""
import subprocess
import unittest

from harness import VESK7


def readelf(*options):
    return subprocess.run(["readelf", "-W", *options, VESK7], capture_output=True, text=True,
                          check=True).stdout


class Hardening(unittest.TestCase):
    def test_position_independent(self):
        self.assertRegex(readelf("-h"), r"Type:\s+DYN")
        self.assertRegex(readelf("-d"), r"FLAGS_1.*\bPIE\b")

    def test_full_relro_and_bind_now(self):
        self.assertIn("GNU_RELRO", readelf("-l"))
        self.assertRegex(readelf("-d"), r"\(FLAGS\).*\bBIND_NOW\b|FLAGS_1.*\bNOW\b")

    def test_non_executable_stack(self):
        stack = [line for line in readelf("-l").splitlines() if "GNU_STACK" in line]
        self.assertEqual(len(stack), 1)
        self.assertNotIn("E", stack[0].split()[-2])

    def test_stack_protector(self):
        self.assertIn("__stack_chk_fail", readelf("--dyn-syms"))


if __name__ == "__main__":
    unittest.main()
