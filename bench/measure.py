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

build, runs = sys.argv[1], int(sys.argv[2])
VESK7 = os.path.join(build, "vesk7", "vesk7")
PLAIN = os.path.join(build, "plain_banner")
FLOOR = os.path.join(build, "floor_banner")
MAP_TIMER = os.path.join(build, "map_timer")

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


def box_times(env):
    """Alternating runs: vesk7's map and key-to-exit times, and zenity's map time."""
    mapped, gone, zenity = [], [], []
    zenity_command = ["zenity", "--info", "--title", "Success", "--text", "U R WINNER"]
    for _ in range(runs):
        out = subprocess.run([MAP_TIMER, "--press", "--", VESK7], env=env, check=True,
                             capture_output=True, text=True).stdout.split()
        mapped.append(float(out[0]))
        gone.append(float(out[1]))
        out = subprocess.run([MAP_TIMER, "--", *zenity_command], env=env, check=True,
                             capture_output=True, text=True).stdout.split()
        zenity.append(float(out[0]))
        time.sleep(0.1)
    return statistics.median(mapped), statistics.median(gone), statistics.median(zenity)


def main():
    counts = [instructions(p) for p in (VESK7, PLAIN, FLOOR)]
    walls = wall_ms([VESK7, PLAIN, FLOOR])
    with xvfb() as display:
        mapped, gone, zenity = box_times(dict(os.environ, DISPLAY=display))

    def verdict(ok):
        return "met" if ok else "MISSED"

    p1 = counts[0] / counts[1]
    p2 = mapped / zenity
    with open("/proc/cpuinfo") as info:
        cpu = next((line.split(":", 1)[1].strip() for line in info
                    if line.startswith("model name")), platform.processor())
    print(f"Run on {time.strftime('%Y-%m-%d')}, {cpu}, {os.cpu_count()} cores, "
          f"{platform.system()} {platform.release()}; {runs} alternating runs for P2 and P3.\n")
    print("| figure | vesk7 | against | ratio | target | |")
    print("| --- | --- | --- | --- | --- | --- |")
    print(f"| P1 headless run, instructions (callgrind) | {counts[0]:,} | plain C++ {counts[1]:,}; "
          f"floor {counts[2]:,} | {p1:.3f}x plain | <= 1.05x | {verdict(p1 <= 1.05)} |")
    print(f"| P1 headless run, wall time (hyperfine mean, through setsid) | {walls[0]:.2f} ms | "
          f"plain C++ {walls[1]:.2f} ms; floor {walls[2]:.2f} ms | {walls[0] / walls[1]:.2f}x plain "
          f"| (shown only) | |")
    print(f"| P2 exec to box window mapped, Xvfb (median) | {mapped:.1f} ms | zenity --info "
          f"{zenity:.1f} ms | {p2:.2f}x | <= 0.7x | {verdict(p2 <= 0.7)} |")
    print(f"| P3 Enter key press to process gone (median) | {gone:.1f} ms | | | <= 30 ms "
          f"| {verdict(gone <= 30)} |")


main()
