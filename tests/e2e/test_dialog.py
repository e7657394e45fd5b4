"""The GTK dialog on a private X server, met the way a person meets it.
Runs inside its own D-Bus session, so that the accessibility bus is there."""
import os
import subprocess
import time
import unittest

from accessibility import boxes_of, contents
from harness import (BANNER, VESK7, artifact, find_window, press, read_exactly,
                     send_close_request, wait_exit, xvfb)


class Dialog(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = xvfb()
        cls.display = cls.server.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)

    def start(self):
        process = subprocess.Popen([VESK7], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=dict(os.environ, DISPLAY=self.display))
        self.addCleanup(process.kill)
        self.addCleanup(process.stdout.close)
        self.addCleanup(process.stderr.close)
        # This run's own: the window of a run that has just ended may linger a moment.
        return process, find_window(self.display, "Success", pid=process.pid)

    def test_waits_in_the_box_with_the_whole_banner_already_out(self):
        process, window = self.start()
        self.assertEqual(read_exactly(process.stdout, len(BANNER)), BANNER)
        time.sleep(0.3)
        self.assertIsNone(process.poll(), "the process ended while its box was open")
        subprocess.run(["import", "-display", self.display, "-window", "root",
                        artifact("box.png")], check=True)
        press(self.display, window, "Return")
        self.assertEqual(wait_exit(process), 0)

    def test_each_way_of_dismissing_ends_the_run_with_status_0(self):
        ways = {
            "enter": lambda window: press(self.display, window, "Return"),
            "space": lambda window: press(self.display, window, "space"),
            "escape": lambda window: press(self.display, window, "Escape"),
            "close button": lambda window: send_close_request(self.display, window),
        }
        for name, dismiss in ways.items():
            with self.subTest(name):
                process, window = self.start()
                dismiss(window)
                self.assertEqual(wait_exit(process, 5), 0)
                self.assertEqual(process.stdout.read(), BANNER)
                self.assertEqual(process.stderr.read(), b"")

    def test_assistive_technology_sees_an_alert_with_text_and_one_ok_button(self):
        process, window = self.start()
        boxes = boxes_of(process.pid)
        self.assertEqual([box.name for box in boxes], ["Success"])
        labels, buttons, icons = contents(boxes[0])
        self.assertIn("U R WINNER", labels)
        self.assertEqual(buttons, ["OK"])
        self.assertEqual(icons, [])
        press(self.display, window, "Return")
        self.assertEqual(wait_exit(process), 0)


class BrokenAccessibilityBus(unittest.TestCase):
    def test_an_unreachable_accessibility_bus_leaves_stderr_clean(self):
        with xvfb() as display:
            env = dict(os.environ, DISPLAY=display,
                       AT_SPI_BUS_ADDRESS="unix:path=/nonexistent/at-spi-bus")
            with subprocess.Popen([VESK7], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, env=env) as process:
                window = find_window(display, "Success")
                press(display, window, "Return")
                self.assertEqual(wait_exit(process), 0)
                self.assertEqual(process.stderr.read(), b"")


if __name__ == "__main__":
    unittest.main()
