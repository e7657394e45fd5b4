"""Measures the programs built in BUILD_DIR and prints one Markdown table.
Usage: measure.py BUILD_DIR RUNS"""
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
from wayland_timer import time_box  # noqa: E402

build, runs = sys.argv[1], int(sys.argv[2])
VESK7 = os.path.join(build, "vesk7", "vesk7")
PLAIN = os.path.join(build, "plain_banner")
FLOOR = os.path.join(build, "floor_banner")
MAP_TIMER = os.path.join(build, "map_timer")
# The boxes compared, each ended by Enter: vesk7's, the bare GTK dialog's, the
# same with the C++ runtime loaded, which vesk7's banner needs whatever its
# box, and zenity's. Time and memory are judged against the bare dialog with
# the C++ runtime: like with like, the box's own cost.
BARE = os.path.join(build, "bare_dialog")
BOXES = {"vesk7": [VESK7], "bare": [BARE], "bare C++": ["env", "LD_PRELOAD=libstdc++.so.6", BARE],
         "zenity": ["zenity", "--info", "--title", "Success", "--text", "U R WINNER"]}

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
    """Through map_timer: ms to map, ms from Enter to exit, peak KiB."""
    out = subprocess.run([MAP_TIMER, "--", *command], env=env, check=True, capture_output=True,
                         text=True).stdout.split()
    return float(out[0]), float(out[1]), int(out[2])


def box_runs(measure):
    """Alternating runs of every box; each box's list of measure(command). One
    untimed round goes first: the first GTK program on a new X server probes
    OpenGL and leaves the visuals it chose on the root window for all others."""
    for command in BOXES.values():
        measure(command)
    results = {name: [] for name in BOXES}
    names = list(BOXES)
    for run in range(runs):
        # Each round starts with the next box, so that none always follows the same one.
        for name in names[run % len(names):] + names[:run % len(names)]:
            results[name].append(measure(BOXES[name]))
            time.sleep(0.1)
    return results


def medians(results, field):
    return {name: statistics.median(run[field] for run in values)
            for name, values in results.items()}


def verdict(ok):
    return "met" if ok else "MISSED"


def box_rows(where, results, map_field, memory_field):
    """The time-to-map and peak-memory rows: vesk7 against zenity and the bare
    dialog with the C++ runtime; the bare dialog alone shown."""
    rows = []
    for figure, field, unit, scale in (("P2 exec to box window mapped", map_field, "ms", 1),
                                       ("P4 peak memory (ru_maxrss)", memory_field, "MiB", 1024)):
        m = {name: value / scale for name, value in medians(results, field).items()}
        to_zenity, to_bare = m["vesk7"] / m["zenity"], m["vesk7"] / m["bare C++"]
        rows.append(f"| {figure}, {where} (median) | {m['vesk7']:.1f} {unit} | zenity --info "
                    f"{m['zenity']:.1f} {unit}; bare GTK dialog with the C++ runtime "
                    f"{m['bare C++']:.1f} {unit} (alone {m['bare']:.1f} {unit}) | "
                    f"{to_zenity:.3f}x zenity; {to_bare:.3f}x bare C++ "
                    f"({m['vesk7'] / m['bare']:.3f}x alone) | <= 0.5x zenity, <= 1.1x bare C++ "
                    f"| {verdict(to_zenity <= 0.5 and to_bare <= 1.1)} |")
    return rows


def main():
    counts = [instructions(p) for p in (VESK7, PLAIN, FLOOR)]
    walls = wall_ms([VESK7, PLAIN, FLOOR])
    with xvfb() as display:
        on_x = box_runs(lambda command: x_box(dict(os.environ, DISPLAY=display), command))
    with wayland.session() as sway:
        on_wayland = box_runs(lambda command: time_box(sway.env, command))
    gone = medians(on_x, 1)["vesk7"]

    p1 = counts[0] / counts[1]
    with open("/proc/cpuinfo") as info:
        cpu = next((line.split(":", 1)[1].strip() for line in info
                    if line.startswith("model name")), platform.processor())
    print(f"Run on {time.strftime('%Y-%m-%d')}, {cpu}, {os.cpu_count()} cores, "
          f"{platform.system()} {platform.release()}; {runs} alternating runs of each box.\n")
    print("| figure | vesk7 | against | ratio | target | |")
    print("| --- | --- | --- | --- | --- | --- |")
    print(f"| P1 headless run, instructions (callgrind) | {counts[0]:,} | plain C++ {counts[1]:,}; "
          f"floor {counts[2]:,} | {p1:.3f}x plain | <= 1.05x | {verdict(p1 <= 1.05)} |")
    print(f"| P1 headless run, wall time (hyperfine mean, through setsid) | {walls[0]:.2f} ms | "
          f"plain C++ {walls[1]:.2f} ms; floor {walls[2]:.2f} ms | {walls[0] / walls[1]:.2f}x plain "
          f"| (shown only) | |")
    for row in box_rows("Xvfb", on_x, 0, 2) + box_rows("headless sway", on_wayland, 0, 1):
        print(row)
    print(f"| P3 Enter key press to process gone, Xvfb (median) | {gone:.1f} ms | | | <= 30 ms "
          f"| {verdict(gone <= 30)} |")


main()
