"""Runs in bad conditions: each ends by itself with status 0, nothing hangs,
and nothing that could be written is lost."""
import concurrent.futures
import contextlib
import glob
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import bare_x
from harness import (BANNER, DIES_WITH_TEST, VESK7, headless_env, kept_output, session_bus, wait_exit,
                     xvfb)
from portal import processes, start_accessibility_bus
from seen_box import toolkit_of


def run(env=None, timeout=20, **streams):
    """Runs vesk7 without a controlling terminal; returns (status, stdout, stderr, seconds)."""
    streams.setdefault("stdout", subprocess.PIPE)
    started = time.monotonic()
    result = subprocess.run([VESK7], stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            env=env or headless_env(), start_new_session=True, timeout=timeout,
                            **streams)
    return result.returncode, result.stdout, result.stderr, time.monotonic() - started


class FaultCase(unittest.TestCase):
    def assertClean(self, status, stdout, stderr, banner=BANNER):
        """Status 0, the banner (where stdout was ours to read) and nothing
        on stderr; otherwise the run's output is kept and shown."""
        expected = (0, b"") if banner is None else (0, banner, b"")
        got = (status, stderr) if banner is None else (status, stdout, stderr)
        if got != expected:
            self.fail(f"status {status}, {len(stdout or b'')} bytes on stdout; "
                      + kept_output(self.id().rsplit(".", 1)[-1], stdout, stderr))


class BadOutput(FaultCase):
    def test_closed_stdout(self):
        status, _, stderr, _ = run(stdout=None, close_fds=True,
                                   preexec_fn=lambda: os.close(1))
        self.assertClean(status, None, stderr, banner=None)

    def test_pipe_whose_reader_left_before_the_first_write(self):
        reader, writer = os.pipe()
        os.close(reader)
        try:
            status, _, stderr, _ = run(stdout=writer)
        finally:
            os.close(writer)
        self.assertClean(status, None, stderr, banner=None)

    def test_full_device(self):
        with open("/dev/full", "wb") as full:
            status, _, stderr, _ = run(stdout=full)
        self.assertClean(status, None, stderr, banner=None)


class NoUsableDisplay(FaultCase):
    def test_a_display_that_does_not_exist_is_passed_over_at_once(self):
        status, stdout, stderr, seconds = run(env=headless_env(DISPLAY=":4711"))
        self.assertClean(status, stdout, stderr)
        self.assertLess(seconds, 5)

    def test_gtk_missing_at_run_time_with_a_display_present(self):
        # The first libgtk-3.so.0 the loader finds is an empty file, for a
        # program of any architecture, wherever its libraries are.
        with tempfile.TemporaryDirectory() as hiding, xvfb() as display:
            open(os.path.join(hiding, "libgtk-3.so.0"), "wb").close()
            status, stdout, stderr, _ = run(
                env=headless_env(DISPLAY=display, LD_LIBRARY_PATH=hiding))
        self.assertClean(status, stdout, stderr)


class OnGnome(FaultCase):
    """With the desktop named GNOME, where GNOME's own box is tried first:
    whatever stands in its way, vesk7 falls back, with nothing on stderr.
    (libadwaita missing, where the GTK 3 box shows: e2e.session_faults.)"""

    def test_gtk_4_with_no_display_it_can_open_is_passed_over_at_once(self):
        status, stdout, stderr, seconds = run(
            env=headless_env(DISPLAY=":4711", XDG_CURRENT_DESKTOP="GNOME"))
        self.assertClean(status, stdout, stderr)
        self.assertLess(seconds, 5)

    def test_a_gdk_backend_gtk_4_lacks_is_left_to_gtk_3(self):
        # GTK 3 has no such backend either: no box, and nothing said.
        with xvfb() as display:
            status, stdout, stderr, _ = run(env=headless_env(
                DISPLAY=display, XDG_CURRENT_DESKTOP="GNOME", GDK_BACKEND="mir"))
        self.assertClean(status, stdout, stderr)


@contextlib.contextmanager
def program_alone():
    """A copy of vesk7 in a folder of its own, where no plugin lies beside it
    or in its library folder: as a package installed without KDE's plugin."""
    with tempfile.TemporaryDirectory() as folder:
        yield shutil.copy(VESK7, folder)


@contextlib.contextmanager
def qt_missing():
    """The first Qt Widgets library of either version that the loader finds
    is an empty file."""
    with tempfile.TemporaryDirectory() as hiding:
        for name in ("libQt5Widgets.so.5", "libQt6Widgets.so.6"):
            open(os.path.join(hiding, name), "wb").close()
        yield {"LD_LIBRARY_PATH": hiding}


def emulated_qt():
    """Under emulation QEMU finds the target's files in the sysroot
    (VESK7_TARGET_ROOT) where the program opens one, not where it asks
    whether one is there (faccessat): vesk7's checks would miss KDE's theme
    and Qt's platform there. So they are named to it, as the plugin folder of
    the newest Qt in the sysroot that has KDE's theme, in QT_PLUGIN_PATH."""
    root = os.environ.get("VESK7_TARGET_ROOT")
    if not root:
        return {}
    themes = sorted(glob.glob(os.path.join(
        root, "usr/lib/*/qt[56]/plugins/platformthemes/KDEPlasmaPlatformTheme*.so")))
    return {"QT_PLUGIN_PATH": os.path.dirname(os.path.dirname(themes[-1]))}


class OnKde(FaultCase):
    """With the desktop named KDE, where KDE's own box (Qt's) is tried first:
    whatever stands in its way is known before Qt is loaded, so vesk7 falls
    back to the GTK 3 box, never ends in Qt's abort, and says nothing on stderr."""

    KDE = {"XDG_CURRENT_DESKTOP": "KDE", **emulated_qt()}

    def show_and_dismiss(self, program=VESK7, **extra):
        """Runs vesk7 on a bare X server, with a session bus of its own that
        could start KDE's services (kded, kwallet, the portal), until its box
        is up, then presses Return. Returns who drew the box, the processes
        left that were not there before, and how the run ended."""
        with bare_x.session() as desktop, session_bus(desktop.env) as env:
            start_accessibility_bus(env)  # as a desktop has it running
            before = processes()
            process = subprocess.Popen([*DIES_WITH_TEST, program], env=dict(env, **self.KDE, **extra),
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)
            with process:
                try:
                    window = desktop.find("Success", pid=process.pid, timeout=30)
                    drawn_by = toolkit_of(process.pid)
                    desktop.press("Return", window)
                    status = wait_exit(process)
                finally:
                    process.kill()
                left = {entry for entry in processes() - before if entry[0] != process.pid}
                return drawn_by, left, status, process.stdout.read(), process.stderr.read()

    def test_on_a_bare_x_server_the_box_is_qts_with_kdes_theme(self):
        drawn_by, left, *run = self.show_and_dismiss()
        self.assertRegex(drawn_by, "^Qt [56] with KDE's theme$")
        self.assertEqual(left, set())
        self.assertClean(*run)

    def test_what_stands_in_qts_way_leaves_the_gtk_3_box(self):
        for fault in ("the plugin missing", "Qt missing", "QT_QPA_PLATFORM naming no platform there",
                      "QT_QPA_PLATFORM naming Wayland, with no compositor"):
            with self.subTest(fault), contextlib.ExitStack() as stack:
                program, extra = VESK7, {}
                if fault == "the plugin missing":
                    program = stack.enter_context(program_alone())
                elif fault == "Qt missing":
                    extra = stack.enter_context(qt_missing())
                elif fault.startswith("QT_QPA_PLATFORM naming no"):
                    extra = {"QT_QPA_PLATFORM": "nonesuch"}
                else:
                    extra = {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-4711"}
                drawn_by, left, *run = self.show_and_dismiss(program, **extra)
                self.assertEqual(drawn_by, "GTK 3")
                self.assertEqual(left, set())
                self.assertClean(*run)

    def test_no_display_qt_can_open_is_passed_over_at_once(self):
        status, stdout, stderr, seconds = run(env=headless_env(DISPLAY=":4711", **self.KDE))
        self.assertClean(status, stdout, stderr)
        self.assertLess(seconds, 5)


class ManyAtOnce(FaultCase):
    def test_50_concurrent_runs_print_the_same(self):
        with concurrent.futures.ThreadPoolExecutor(50) as pool:
            results = list(pool.map(lambda _: run()[:3], range(50)))
        for result in results:
            self.assertClean(*result)


if __name__ == "__main__":
    unittest.main()
