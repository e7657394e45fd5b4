"""The box where the session bus or the settings portal is missing, stuck or
overruled: each time the box shows within the delay bound, in the style
expected, with nothing on stderr and exit status 0, and vesk7 leaves no
process behind, counted in the test's own PID namespace. Where a screen
reader announces its bus on the X display, the box is read there even with no
session bus."""
import contextlib
import os
import shutil
import subprocess
import tempfile
import time
import unittest
from unittest import mock

import bare_x
from harness import (DIES_WITH_TEST, PATIENCE, VESK7, artifact, message_bus, server_log, session_bus,
                     stop, wait_exit, wait_for)
from portal import (DARK_BELOW, desktop_env, luminance, processes, set_color_scheme,
                    silent_portal, start_accessibility_bus, start_portal)

# vesk7 waits a tenth of a second for the portal; a box still missing after
# this long waits for something it must not (D-Bus' own time-out is 25 s).
# Stretched under an emulator, it still falls short of that time-out plus
# the box's own start there.
DELAY_BOUND = 5.0 * PATIENCE


def os_env(**extra):
    """The test's environment with no bus named, plus `extra`."""
    env = {name: value for name, value in os.environ.items()
           if name not in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS")}
    return dict(env, **extra)


@contextlib.contextmanager
def no_portal(env):
    """A desktop's session bus that could start the portal, with none running."""
    with session_bus(env) as env:
        start_accessibility_bus(env)
        activatable = subprocess.run(
            ["gdbus", "call", "--session", "-d", "org.freedesktop.DBus", "-o", "/",
             "-m", "org.freedesktop.DBus.ListActivatableNames"],
            env=env, capture_output=True, text=True, check=True).stdout
        assert "org.freedesktop.portal.Desktop" in activatable, "the portal is not installed"
        yield env


@contextlib.contextmanager
def stuck_portal(env):
    with session_bus(env) as env, silent_portal(env):
        start_accessibility_bus(env)
        yield env


@contextlib.contextmanager
def no_session_bus(env):
    # What would start a bus where none is named: the case shows nothing otherwise.
    assert shutil.which("dbus-launch"), "dbus-launch is not installed"
    yield env


@contextlib.contextmanager
def dark_portal_and_gtk_theme(env):
    """The desktop prefers dark, and the user chose a light theme for GTK."""
    with session_bus(env) as env:
        start_accessibility_bus(env)
        set_color_scheme(env, "prefer-dark")
        start_portal(env)
        yield dict(env, GTK_THEME="Adwaita")


@contextlib.contextmanager
def no_libadwaita(env):
    """On GNOME, with libadwaita missing: the first libadwaita-1.so.0 the
    loader finds is an empty file. The GTK 3 box must show instead."""
    with session_bus(env) as env, tempfile.TemporaryDirectory() as hiding:
        start_accessibility_bus(env)
        open(os.path.join(hiding, "libadwaita-1.so.0"), "wb").close()
        yield dict(env, LD_LIBRARY_PATH=hiding)


FAULTS = {
    "no portal": no_portal,
    "a portal that never answers": stuck_portal,
    "no session bus address": no_session_bus,
    "GTK_THEME set against a dark desktop": dark_portal_and_gtk_theme,
    "libadwaita missing on GNOME": no_libadwaita,
}


class SessionFaults(unittest.TestCase):
    def show_and_dismiss(self, desktop, env, name):
        """Runs vesk7 until its box is up, then dismisses it. Returns how long
        the box took, the processes it left, its exit status and stderr."""
        before = processes()
        started = time.monotonic()
        process = subprocess.Popen([*DIES_WITH_TEST, VESK7], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        with process:
            try:
                window = desktop.find("Success", pid=process.pid, timeout=30)
                took = time.monotonic() - started
                path = artifact(f"session-fault-{name.replace(' ', '-')}.png")

                def light():
                    return luminance(desktop.screenshot(path, window)) >= DARK_BELOW

                # Drawn light, and still light once any answer could have turned it.
                wait_for(light, 10, "a light box", 0.2)
                time.sleep(0.5)
                self.assertTrue(light(), f"the box turned dark: see {path}")
                desktop.press("Return", window)
                status = wait_exit(process)
            finally:
                process.kill()
            left = {entry for entry in processes() - before if entry[0] != process.pid}
            return took, left, status, process.stderr.read()

    def test_each_fault_leaves_a_light_box_and_nothing_behind(self):
        for name, fault in FAULTS.items():
            with self.subTest(name), bare_x.session() as desktop:
                with fault(desktop_env(os_env(DISPLAY=desktop.display))) as env:
                    took, left, status, stderr = self.show_and_dismiss(desktop, env, name)
                self.assertLess(took, DELAY_BOUND)
                self.assertEqual(left, set())
                self.assertEqual(status, 0)
                self.assertEqual(stderr, b"")

    def test_a_screen_readers_bus_on_the_display_is_found_without_a_session_bus(self):
        with bare_x.session() as desktop, accessibility_bus_on(desktop.display) as address:
            env = os_env(DISPLAY=desktop.display)
            before = processes()
            process = subprocess.Popen([*DIES_WITH_TEST, VESK7], env=env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE)
            with process:
                try:
                    window = desktop.find("Success", pid=process.pid)
                    # The reader's side: the bus named on the display, as Orca finds it.
                    with mock.patch.dict(os.environ, AT_SPI_BUS_ADDRESS=address):
                        from accessibility import boxes_of, contents
                        boxes = boxes_of(process.pid, timeout=30)
                    self.assertEqual([box.name for box in boxes], ["Success"])
                    self.assertEqual(contents(boxes[0])[1], ["OK"])
                    desktop.press("Return", window)
                    self.assertEqual(wait_exit(process), 0)
                finally:
                    process.kill()
                self.assertEqual(process.stderr.read(), b"")
            self.assertEqual({entry for entry in processes() - before
                              if entry[0] != process.pid}, set())


@contextlib.contextmanager
def accessibility_bus_on(display):
    """An accessibility bus with its registry, announced on the X display's
    root window as a running screen reader's session announces it. Yields
    its address."""
    # None of the test's own helpers may reach for a session bus either.
    env = dict(os.environ, DISPLAY=display, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent")
    with message_bus(env, "--config-file=/usr/share/defaults/at-spi2/accessibility.conf") \
            as address:
        log = server_log("at-spi2-registryd")
        registry = subprocess.Popen([*DIES_WITH_TEST, "/usr/libexec/at-spi2-registryd"],
                                    env=dict(env, AT_SPI_BUS_ADDRESS=address), stdout=log, stderr=log)
        try:
            wait_for(lambda: "org.a11y.atspi.Registry" in subprocess.run(
                ["gdbus", "call", "-a", address, "-d", "org.freedesktop.DBus", "-o", "/",
                 "-m", "org.freedesktop.DBus.ListNames"], capture_output=True, text=True).stdout,
                     30, "the accessibility registry")
            subprocess.run(["xprop", "-display", display, "-root", "-f", "AT_SPI_BUS", "8s",
                            "-set", "AT_SPI_BUS", address], check=True)
            yield address
        finally:
            stop(registry)
            log.close()


if __name__ == "__main__":
    unittest.main()
