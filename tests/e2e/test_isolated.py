"""tests/isolated itself: many tests' X servers started side by side, each in
namespaces of its own as the harness starts them, all :0, must all start.
Every X server writes its compiled keymap under its display number, so one
folder shared between them is a race that fails some of them."""
import os
import subprocess
import sys
import unittest

from harness import ARTIFACT_DIR

HERE = os.path.dirname(os.path.abspath(__file__))
ISOLATED = os.path.join(HERE, "..", "isolated")
SERVERS = 40
ROUNDS = 3
# In each namespace: an Xvfb through the harness, and a client that waits
# until the server has its keyboard.
ONE_SERVER = """
import subprocess, sys
sys.path.insert(0, sys.argv[1])
from harness import xvfb
with xvfb() as display:
    subprocess.run(["xkbcomp", "-xkb", display, "-"], check=True, capture_output=True)
"""


def start(name):
    """One server and its client, in namespaces of their own; its output in
    the artifacts' folder, which stays in view there."""
    kept = ["--keep", ARTIFACT_DIR]
    return subprocess.Popen([ISOLATED, *kept, sys.executable, "-c", ONE_SERVER, HERE],
                            env=dict(os.environ, VESK7_TEST=name), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


class SideBySide(unittest.TestCase):
    def test_many_isolated_x_servers_all_start(self):
        test = os.environ.get("VESK7_TEST", "run")
        for round_number in range(1, ROUNDS + 1):
            runs = [start(f"{test}/{round_number}-{n}") for n in range(1, SERVERS + 1)]
            outputs = [run.communicate(timeout=120)[0].decode(errors="replace") for run in runs]
            failed = [output[-2000:] for run, output in zip(runs, outputs) if run.returncode]
            if failed:
                self.fail(f"round {round_number}: {len(failed)} of {SERVERS} failed; the first:\n"
                          + failed[0])


if __name__ == "__main__":
    unittest.main()
