"""Measures the programs built in BUILD_DIR and prints two Markdown tables:
the figures with their targets, then each box on each display.
Usage: measure.py BUILD_DIR RUNS [NAME=COMMAND...]
NAME=COMMAND: another box (an older vesk7, or one with a desktop named
through env), in the same rounds as the rest, shown in the second table."""
import contextlib
import json
import os
import platform
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import headless_env, xvfb  # noqa: E402  the tests' own helpers
import wayland  # noqa: E402
from boxes import instructions as counted  # noqa: E402
from wayland_timer import time_box  # noqa: E402

build, runs = sys.argv[1], int(sys.argv[2])
VESK7 = os.path.join(build, "vesk7", "vesk7")
PLAIN = os.path.join(build, "plain_banner")
FLOOR = os.path.join(build, "floor_banner")
MAP_TIMER = os.path.join(build, "map_timer")
# The boxes compared, each ended by Enter: vesk7's (and any other build
# named), the bare GTK dialog's, the same with the C++ runtime loaded, which
# vesk7's banner needs whatever its box, and zenity's. Time and memory are
# judged against the bare dialog with the C++ runtime: like with like, the
# box's own cost.
BARE = os.path.join(build, "bare_dialog")
BOXES = {"vesk7": [VESK7], **{name: command.split() for name, command in
                               (arg.split("=", 1) for arg in sys.argv[3:])},
         "bare": [BARE], "bare C++": ["env", "LD_PRELOAD=libstdc++.so.6", BARE],
         "zenity": ["zenity", "--info", "--title", "Success", "--text", "U R WINNER"]}
# Counted by callgrind too, on X: all but zenity, which takes minutes under it.
COUNTED = [name for name in BOXES if name != "zenity"]
# No session bus for any box on X: where none is named, the bare dialog and
# zenity would start one (dbus-launch), which stays connected to the X
# server, keeps it from resetting once the box has gone, and serves the
# boxes after it; vesk7 starts none. Like with like, and nothing left running.
NO_BUS = "unix:path=/nonexistent/vesk7-bench/bus"

# No display and, through setsid, no controlling terminal: no box can be shown.
HEADLESS = headless_env()


def instructions(program):
    """Instructions from exec to exit, counted by callgrind."""
    result = subprocess.run(["setsid", "-w", "valgrind", "--tool=callgrind",
                             "--callgrind-out-file=/dev/null", program],
                            env=HEADLESS, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, check=True)
    return int(re.search(r"Collected : (\d+)", result.stderr).group(1))


def wall_ms(programs):
    """Mean wall time of each program, from one hyperfine run."""
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        subprocess.run(["hyperfine", "-N", "--warmup", "5", "--runs", "200", "--export-json",
                        report.name, *[f"setsid -w {p}" for p in programs]],
                       env=HEADLESS, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        return [r["mean"] * 1000 for r in json.load(report)["results"]]


def x_box(env, command):
    """Through map_timer: ms to map, ms from Enter to exit, peak KiB, GL driver libraries mapped."""
    out = subprocess.run([MAP_TIMER, "--", *command], env=env, check=True, capture_output=True,
                         text=True).stdout.split()
    return float(out[0]), float(out[1]), int(out[2]), int(out[3])


@contextlib.contextmanager
def x_display():
    """A private Xvfb where nothing has run yet; its clients' environment."""
    with xvfb() as display:
        yield dict(os.environ, DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=NO_BUS)


@contextlib.contextmanager
def sway_display():
    """A private headless sway where nothing has run yet, as the Wayland tests start it."""
    with wayland.session() as sway:
        yield sway.env


def sway_box(env, command):
    """Through wayland_timer, in x_box's shape: ms to map, None, peak KiB, GL driver libraries."""
    mapped, kib, gl = time_box(env, command)
    return mapped, None, kib, gl


def rotated(run, names):
    """The boxes in round `run`: each round starts with the next box, so that
    none always follows the same one."""
    return names[run % len(names):] + names[:run % len(names)]


def warm_runs(display, measure, rounds, names=tuple(BOXES), warm_up=None):
    """On one display, after one untimed round of every box through warm_up
    (measure unless given): the first GTK program on an X server that does not
    turn GL off probes it, and leaves what it found on the root window for the
    GTK programs after it. Each named box's list of measure(env, command), of
    `rounds` alternating rounds."""
    with display() as env:
        for command in BOXES.values():
            (warm_up or measure)(env, command)
        results = {name: [] for name in names}
        for run in range(rounds):
            for name in rotated(run, list(names)):
                results[name].append(measure(env, BOXES[name]))
                time.sleep(0.1)
    return results


def fresh_runs(display, measure, rounds, names=tuple(BOXES)):
    """Each named box the first program on a display of its own, in `rounds`
    alternating rounds: as wherever a program runs alone, since an X server
    forgets its root window's properties once its last client has gone."""
    results = {name: [] for name in names}
    for run in range(rounds):
        for name in rotated(run, list(names)):
            with display() as env:
                results[name].append(measure(env, BOXES[name]))
    return results


def x_counts():
    """Each counted box's lower of two counts from exec until Enter has
    dismissed it, on a warm X display and on fresh ones."""
    def count(env, command):
        # env's settings in the environment instead: callgrind would count env itself.
        if command[0] == "env":
            env = dict(env, **dict(setting.split("=", 1) for setting in command[1:-1]))
            command = command[-1:]
        # A box valgrind cannot run is shown uncounted, and why, not the whole run lost.
        try:
            return counted(MAP_TIMER, env, command)
        except RuntimeError as error:
            print(error, file=sys.stderr)
            return None

    def lowest(results):
        return {name: None if None in values else min(values) for name, values in results.items()}

    return {"warm": lowest(warm_runs(x_display, count, 2, COUNTED, warm_up=x_box)),
            "fresh": lowest(fresh_runs(x_display, count, 2, COUNTED))}


def medians(results, field):
    return {name: statistics.median(run[field] for run in values)
            for name, values in results.items()}


def verdict(ok):
    return "met" if ok else "MISSED"


def box_rows(where, warm, fresh):
    """The time-to-map and peak-memory rows, on a warm display and on fresh
    ones: on a warm one, vesk7 against zenity and the bare dialog with the
    C++ runtime; on a fresh one, against that bare dialog on a warm display,
    which is what the box costs where GTK has learnt what it needs; the bare
    dialog alone, and each on a fresh display, shown."""
    rows = []
    for figure, field, unit, scale in (("P2 exec to box window mapped", 0, "ms", 1),
                                       ("P4 peak memory (ru_maxrss)", 2, "MiB", 1024)):
        w = {name: value / scale for name, value in medians(warm, field).items()}
        f = {name: value / scale for name, value in medians(fresh, field).items()}
        to_zenity, to_bare = w["vesk7"] / w["zenity"], w["vesk7"] / w["bare C++"]
        rows.append(f"| {figure}, {where}, warm display (median) | {w['vesk7']:.1f} {unit} | "
                    f"zenity --info {w['zenity']:.1f} {unit}; bare GTK dialog with the C++ "
                    f"runtime {w['bare C++']:.1f} {unit} (alone {w['bare']:.1f} {unit}) | "
                    f"{to_zenity:.3f}x zenity; {to_bare:.3f}x bare C++ "
                    f"({w['vesk7'] / w['bare']:.3f}x alone) | <= 0.5x zenity, <= 1.1x bare C++ "
                    f"| {verdict(to_zenity <= 0.5 and to_bare <= 1.1)} |")
        to_warm = f["vesk7"] / w["bare C++"]
        rows.append(f"| {figure}, {where}, fresh display: each box the first program on it "
                    f"(median) | {f['vesk7']:.1f} {unit} | bare GTK dialog with the C++ runtime "
                    f"on a warm display {w['bare C++']:.1f} {unit} (alone {w['bare']:.1f} {unit}); "
                    f"on a fresh one {f['bare C++']:.1f} {unit} (alone {f['bare']:.1f} {unit}); "
                    f"zenity --info on a fresh one {f['zenity']:.1f} {unit} | {to_warm:.3f}x bare "
                    f"C++ warm ({f['vesk7'] / w['bare']:.3f}x alone) | <= 1.05x bare C++ warm "
                    f"| {verdict(to_warm <= 1.05)} |")
    return rows


def each_box(displays, counts):
    """The second table: every box on every display, its median time to map,
    peak memory and GL driver libraries mapped, and on X the lower of two counts."""
    print("| box | display | exec to map (median) | peak memory (median) | GL driver libraries "
          "mapped (median) | instructions, exec until dismissed (callgrind) |")
    print("| --- | --- | --- | --- | --- | --- |")
    for name in BOXES:
        for where, results in displays.items():
            ms, kib, gl = (medians(results, field)[name] for field in (0, 2, 3))
            kind = where.rsplit(", ", 1)[-1]
            count = counts[kind].get(name, "") if where.startswith("Xvfb") else ""
            shown = "valgrind failed" if count is None else count and f"{count / 1e6:.1f} M"
            print(f"| {name} | {where} | {ms:.1f} ms | {kib / 1024:.1f} MiB | {gl:g} | {shown} |")


def main():
    counts = [instructions(p) for p in (VESK7, PLAIN, FLOOR)]
    walls = wall_ms([VESK7, PLAIN, FLOOR])
    displays = {"Xvfb, warm": warm_runs(x_display, x_box, runs),
                "Xvfb, fresh": fresh_runs(x_display, x_box, runs),
                "headless sway, warm": warm_runs(sway_display, sway_box, runs),
                "headless sway, fresh": fresh_runs(sway_display, sway_box, runs)}
    box_counts = x_counts()
    gone = medians(displays["Xvfb, warm"], 1)["vesk7"]

    p1 = counts[0] / counts[1]
    with open("/proc/cpuinfo") as info:
        cpu = next((line.split(":", 1)[1].strip() for line in info
                    if line.startswith("model name")), platform.processor())
    print(f"Run on {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, {cpu}, "
          f"{os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}, {platform.system()} "
          f"{platform.release()}; {runs} alternating runs of each box on each display.\n")
    print("| figure | vesk7 | against | ratio | target | |")
    print("| --- | --- | --- | --- | --- | --- |")
    print(f"| P1 headless run, instructions (callgrind) | {counts[0]:,} | plain C++ {counts[1]:,}; "
          f"floor {counts[2]:,} | {p1:.3f}x plain | <= 1.05x | {verdict(p1 <= 1.05)} |")
    print(f"| P1 headless run, wall time (hyperfine mean, through setsid) | {walls[0]:.2f} ms | "
          f"plain C++ {walls[1]:.2f} ms; floor {walls[2]:.2f} ms | {walls[0] / walls[1]:.2f}x plain "
          f"| (shown only) | |")
    for where in ("Xvfb", "headless sway"):
        for row in box_rows(where, displays[f"{where}, warm"], displays[f"{where}, fresh"]):
            print(row)
    print(f"| P3 Enter key press to process gone, Xvfb (median) | {gone:.1f} ms | | | <= 30 ms "
          f"| {verdict(gone <= 30)} |")
    print()
    each_box(displays, box_counts)


main()
