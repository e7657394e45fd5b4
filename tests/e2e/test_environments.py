"""The built program under many generated environments, as a fuzzer runs it:
each variable that reaches the C library, GTK or the terminal box is left out
or drawn from a pool of garbage and real values. No display server answers
any of them: like every end-to-end test, this one runs in network and mount
namespaces of its own (tests/isolated), with an empty /tmp. Every run must
end within a time-out with status 0, exactly the banner and nothing on stderr.

The draws follow a fixed starting number, printed with every failure;
VESK7_DRAWS=<number> replays them."""
import fcntl
import os
import pty
import random
import select
import struct
import subprocess
import termios
import time
import unittest

from harness import (BANNER, BOX, DIES_WITH_TEST, VESK7, kept_output, read_until,
                     up_to_date_font_cache)
from locales import make_locale

DRAWS = int(os.environ.get("VESK7_DRAWS", "18"))
RUNS = 60
TERMINAL_RUNS = 30
LOCALE_RUNS = 10
AT_ONCE = 8
TIMEOUT = 10.0

# Values any of the variables may get.
GARBAGE = ("x" * 10_000, "\x1b[2J\x1b[31m\x1b]0;title\x07", "%n%n%n%s%s%s", "/nonexistent/vesk7",
           "", " :0 ", "\t\n", b"\xff\xfe\xc3(", "relative/path")

# The locale the test makes for itself: compiled in about a second.
OWN_LOCALE = ("es_ES", "ISO-8859-1")
LOCALES = ("C", "POSIX", "C.UTF-8", "en_US.UTF-8", "es_ES.UTF-8", ".".join(OWN_LOCALE), "de_DE",
           "xx_YY.UTF-8", "es_ES.UTF-8@euro")

# Folders in the test's own /tmp: the same names in every run, for replays.
PRIVATE = {name: "/tmp/environments/" + name for name in ("home", "runtime", "empty", "locales")}

# Each variable's real values.
POOL = {
    "DISPLAY": (":0", ":1", ":4711", "unix:0", "localhost:0", ":0.0", "no-such-host.invalid:0"),
    "WAYLAND_DISPLAY": ("wayland-0", "wayland-1", "/nonexistent/wayland-0"),
    "TERM": ("xterm", "xterm-256color", "dumb", "linux", "vt100", "screen", "no-such-term"),
    "LANG": LOCALES,
    "LC_ALL": LOCALES,
    # Where the C library looks for locales: the test's own, or none at all.
    "LOCPATH": (PRIVATE["locales"], PRIVATE["empty"]),
    "XDG_RUNTIME_DIR": (PRIVATE["runtime"], "/nonexistent", "/"),
    "GDK_BACKEND": ("x11", "wayland", "x11,wayland", "*", "broadway", "no-such-backend"),
    "GTK_THEME": ("Adwaita", "Adwaita:dark", "HighContrast", "NoSuchTheme"),
    "HOME": (PRIVATE["home"], "/nonexistent", "/"),
    # GNOME named: GNOME's own box is tried first, where libadwaita can.
    "XDG_CURRENT_DESKTOP": ("GNOME", "ubuntu:GNOME", "KDE", "GNOME-Classic:GNOME"),
}

# (rows, columns) of the terminal, and the keys that dismiss the box.
SIZES = ((0, 0), (1, 1), (1, 80), (24, 1), (24, 80), (3, 7), (65535, 65535))
KEYS = (b"\r", b" ", b"\x1b", b"\x04")


def setUpModule():
    global NO_OWN_LOCALE
    up_to_date_font_cache()
    for folder in PRIVATE.values():
        os.makedirs(folder, 0o700)
    try:
        make_locale(PRIVATE["locales"], *OWN_LOCALE)
        NO_OWN_LOCALE = None
    except RuntimeError as error:
        NO_OWN_LOCALE = str(error)


def draw(rng):
    """An environment: each variable left out, garbage, or a real value, alike often."""
    env = {}
    for name, real in POOL.items():
        kind = rng.randrange(3)
        if kind:
            env[name] = rng.choice(GARBAGE if kind == 1 else real)
    return env


def describe(env):
    def shown(value):
        text = repr(value)
        return text if len(text) <= 40 else f"{text[:20]}...<{len(value)} characters>"
    return "{" + ", ".join(f"{name}={shown(value)}" for name, value in env.items()) + "}"


def finish(process, deadline):
    """(status, stdout, stderr) of the run; status None if it outlived the deadline."""
    try:
        stdout, stderr = process.communicate(timeout=max(0.0, deadline - time.monotonic()))
        return process.returncode, stdout, stderr
    except subprocess.TimeoutExpired:
        process.kill()
        stdout, stderr = process.communicate()
        return None, stdout, stderr


def run_headless(env):
    """Starts vesk7 with no terminal: a new session, standard input empty."""
    process = subprocess.Popen([*DIES_WITH_TEST, VESK7], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               start_new_session=True)
    deadline = time.monotonic() + TIMEOUT
    return lambda: finish(process, deadline)


def run_on_terminal(env, size, key):
    """Starts vesk7 with a fresh pseudo-terminal of `size` as its controlling
    terminal. Finishing it waits for the box, sends `key`, and gives
    (status, stdout, stderr, screen, settings restored)."""
    master, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", *size, 0, 0))
    before = termios.tcgetattr(terminal)
    # setsid makes a session whose controlling terminal is its standard input.
    process = subprocess.Popen([*DIES_WITH_TEST, "setsid", "--ctty", VESK7], env=env,
                               stdin=terminal, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    deadline = time.monotonic() + TIMEOUT

    def end():
        try:
            screen = read_until(master, BOX, max(0.0, deadline - time.monotonic()))
            if BOX in screen:
                os.write(master, key)
            status, stdout, stderr = finish(process, deadline)
            # Once the run has ended, all it wrote is waiting on the terminal.
            while select.select([master], [], [], 0)[0]:
                screen += os.read(master, 4096).replace(b"\r", b"")
            return status, stdout, stderr, screen, termios.tcgetattr(terminal) == before
        finally:
            os.close(master)
            os.close(terminal)
    return end


def in_batches(starts):
    """Starts AT_ONCE runs at a time and finishes them; yields each result in order."""
    starts = list(starts)
    for first in range(0, len(starts), AT_ONCE):
        ends = [start() for start in starts[first:first + AT_ONCE]]
        yield from (end() for end in ends)


def headless_failures(name, envs):
    """(index, environment, fault) of each run without a terminal that went
    wrong; its output is kept among the artifacts as NAME-INDEX."""
    failures = []
    for index, (env, result) in enumerate(
            zip(envs, in_batches(lambda env=env: run_headless(env) for env in envs))):
        status, stdout, stderr = result
        if status is None:
            failures.append((index, env, f"still running after {TIMEOUT} s"))
        elif (status, stdout, stderr) != (0, BANNER, b""):
            failures.append((index, env, f"status {status}, stdout {stdout[:80]!r}, "
                                         + kept_output(f"{name}-{index}", stdout, stderr)))
    return failures


class Environments(unittest.TestCase):
    def expect_all_pass(self, cases, failures):
        if failures:
            shown = "\n".join(f"  run {index}: {describe(env)}: {fault}"
                              for index, env, fault in failures[:5])
            self.fail(f"{len(failures)} of {cases} runs failed (VESK7_DRAWS={DRAWS} replays them):\n"
                      f"{shown}")

    def test_no_terminal(self):
        rng = random.Random(DRAWS)
        envs = [draw(rng) for _ in range(RUNS)]
        self.expect_all_pass(RUNS, headless_failures("environments", envs))

    def test_no_terminal_in_a_locale_the_machine_has(self):
        if NO_OWN_LOCALE:
            self.skipTest(NO_OWN_LOCALE)
        rng = random.Random(DRAWS)
        envs = []
        for _ in range(LOCALE_RUNS):
            env = draw(rng)
            env.pop("LC_ALL", None)
            env.update(LOCPATH=PRIVATE["locales"], LANG=".".join(OWN_LOCALE))
            if "DISPLAY" not in env and "WAYLAND_DISPLAY" not in env:
                env["DISPLAY"] = rng.choice(POOL["DISPLAY"])
            envs.append(env)
        self.expect_all_pass(LOCALE_RUNS, headless_failures("environments-locale", envs))

    def test_on_a_terminal_of_any_type_and_size(self):
        rng = random.Random(DRAWS)
        cases = [(draw(rng), rng.choice(SIZES), rng.choice(KEYS)) for _ in range(TERMINAL_RUNS)]
        results = in_batches(lambda case=case: run_on_terminal(*case) for case in cases)
        failures = []
        for index, ((env, size, key), result) in enumerate(zip(cases, results)):
            status, stdout, stderr, screen, restored = result
            # Where TERM names no type or a dumb one, the box stays as plain text.
            plain = env.get("TERM") in (None, "", "dumb")
            faults = [fault for fault, wrong in (
                ("no box", BOX not in screen),
                (f"still running after {TIMEOUT} s", status is None),
                (f"status {status}", status not in (None, 0)),
                (f"stdout {stdout[:80]!r}", stdout != BANNER),
                (stderr and kept_output(f"environments-terminal-{index}", stdout, stderr),
                 stderr != b""),
                ("terminal settings not restored", not restored),
                ("box not taken away", not plain and not screen.endswith(b"\x1b[J\x1b[?25h")),
                ("control sequences on a plain terminal", plain and b"\x1b" in screen),
            ) if wrong]
            if faults:
                failures.append((index, dict(env, size=size, key=key), "; ".join(faults)))
        self.expect_all_pass(TERMINAL_RUNS, failures)


if __name__ == "__main__":
    unittest.main()
