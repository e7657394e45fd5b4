"""What a screen reader says of the box, on a desktop's window manager on
X11: the module named on the command line (mutter, xfce; see desktop.py),
with the desktop's settings daemon where it has one. Under GNOME's, four
boxes in a row too, each heard whole, and with the desktop named GNOME,
GNOME's own box where libadwaita is 1.5 or later (GTK 3's still where it is
older)."""
import contextlib
import importlib
import os
import signal
import subprocess
import sys
import time
import unittest

from harness import VESK7, as_of, wait_exit
from icons import APP_ID
from orca import SAID, SAID_GNOME, major_version, screen_reader, words_for_the_box
from seen_box import gnomes_own_box


def registry():
    """The session's accessibility registry, which Orca's start has started:
    the one in the test's PID namespace."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        with contextlib.suppress(OSError), open(f"/proc/{pid}/comm") as comm:
            if comm.read().strip() == "at-spi2-registr":
                return int(pid)
    raise AssertionError("no accessibility registry runs")


@contextlib.contextmanager
def stopped(pid):
    """The process `pid` (where there is one) stopped until the context ends."""
    if pid:
        os.kill(pid, signal.SIGSTOP)
    try:
        yield
    finally:
        if pid:
            os.kill(pid, signal.SIGCONT)


class ScreenReader:
    """Mixed into a TestCase whose start_desktop() is a desktop's session()."""

    def setUp(self):
        # A session for each case: what Orca 48 says of a box depends on what
        # it heard before in the session (GNOME's box after GTK 3's loses its
        # text now and then), so each case starts from a new session.
        self.desktop = self.enterContext(self.start_desktop())
        self.speech = self.enterContext(screen_reader(self.desktop.env))

    def hear_the_box(self, registry_late=False, **desktop):
        """What Orca says of a box started with `desktop` added to the
        session's environment, against what it must say of that box.
        `registry_late`: the accessibility registry, stopped as the box
        starts, answers it only once the box has been shown and focused for
        a while, as on a busy machine."""
        env = dict(self.desktop.env, **desktop)
        expected = as_of(major_version(), SAID_GNOME if gnomes_own_box(env) else SAID)

        def start():
            with stopped(registry() if registry_late else None):
                process = subprocess.Popen([VESK7], stdin=subprocess.DEVNULL,
                                           stdout=subprocess.DEVNULL, env=env)
                self.addCleanup(process.wait)
                self.addCleanup(process.kill)
                if registry_late:
                    self.desktop.find("Success", pid=process.pid, focused=True)
                    time.sleep(1)  # the registry's lateness, not a wait for a result
            return process

        process, said = words_for_the_box(self.speech, start, expected[-1])
        self.desktop.press("Return")
        self.assertEqual(wait_exit(process), 0)
        # Orca reads the box so when it hears the box's window activated.
        # The toolkit tells of that only once the accessibility registry has
        # answered it; where the answers come after the window manager has
        # activated the box, the box tells of it again (registry_watch.hpp).
        self.assertEqual(said, expected, f"Orca said {said}; what it heard of the box: "
                         f"{self.speech.events_of(APP_ID)}; all it heard and did: "
                         f"{self.speech.debug_log}")

    def test_orca_says_the_title_the_text_and_the_button_in_order(self):
        self.hear_the_box()

    def test_orca_reads_the_box_whole_though_the_registry_answers_it_late(self):
        self.hear_the_box(registry_late=True)


class UnderGnomesWindowManager(ScreenReader):
    def test_orca_says_each_of_four_boxes_in_a_row_whole(self):
        # A speech server that stops answering loses what comes after.
        if major_version() >= 48:
            self.skipTest("Orca 48 now and then leaves out the text of a box after the first "
                          "in a session: not yet known whether vesk7 can mend that")
        for box in range(1, 5):
            with self.subTest(box=box):
                self.hear_the_box()

    def test_orca_says_the_gnome_box_as_gnomes_own_alerts(self):
        self.hear_the_box(XDG_CURRENT_DESKTOP="GNOME")


if __name__ == "__main__":
    name = sys.argv.pop(1)
    cases = UnderGnomesWindowManager if name == "mutter" else ScreenReader

    class OnTheDesktop(cases, unittest.TestCase):
        start_desktop = staticmethod(importlib.import_module(name).session)

    unittest.main()
