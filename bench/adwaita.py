"""The box where a GNOME desktop is named, side by side with libadwaita's and
GTK's own: on Xvfb, with XDG_CURRENT_DESKTOP=GNOME, a session bus and the
settings portal running (light style). vesk7 as built, the bare libadwaita
dialog with OpenGL and without, zenity --info and the bare GTK 3 dialog;
each counted by callgrind from exec until Enter has dismissed it, and timed
from exec to its window mapped, with its peak memory (alternating medians).
Prints one Markdown table. Run inside tests/isolated, as sessions.py.
Usage: adwaita.py BUILD_DIR RUNS [VESK7]"""
import os
import platform
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from boxes import measure, private_env  # noqa: E402
from harness import session_bus, wait_for, xvfb  # noqa: E402  the tests' own helpers
from portal import desktop_env, read_color_scheme, set_color_scheme, start_portal  # noqa: E402

build, runs = sys.argv[1], int(sys.argv[2])
ADW = os.path.join(build, "bare_adw_dialog")
BOXES = {"vesk7": [sys.argv[3] if len(sys.argv) > 3 else os.path.join(build, "vesk7", "vesk7")],
         "bare libadwaita dialog, GL": [ADW],
         "bare libadwaita dialog, no GL": [ADW, "--no-gl"],
         "zenity --info": ["zenity", "--info", "--title", "Success", "--text", "U R WINNER"],
         "bare GTK 3 dialog": [os.path.join(build, "bare_dialog")]}
MAP_TIMER = os.path.join(build, "map_timer")
# The figures the box is held to, against each box (vesk7's figure / the box's).
TARGETS = {"bare libadwaita dialog, GL": ("<= 1.1x counted and timed", lambda c, t, m: max(c, t) <= 1.1),
           "bare libadwaita dialog, no GL": ("<= 1.1x counted and timed",
                                             lambda c, t, m: max(c, t) <= 1.1),
           "zenity --info": ("<= 0.5x time and memory (Debian 13)", lambda c, t, m: max(t, m) <= 0.5)}
PACKAGES = ("libgtk-3-0", "libgtk-4-1", "libadwaita-1-0", "zenity")


def versions():
    found = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Version}\\n", *PACKAGES],
                           capture_output=True, text=True).stdout
    with open("/etc/os-release") as f:
        release = dict(line.rstrip().split("=", 1) for line in f if "=" in line)
    return release.get("PRETTY_NAME", "").strip('"'), "; ".join(found.split("\n")[:-1])


def run():
    with xvfb() as display, tempfile.TemporaryDirectory() as root:
        with session_bus(desktop_env(private_env(display, root))) as env:
            start_portal(env)
            set_color_scheme(env, "default")
            wait_for(lambda: "uint32 0" in read_color_scheme(env), 30, "the portal to say light")
            return measure(MAP_TIMER, BOXES, {name: env for name in BOXES}, runs)


def main():
    results = run()
    with open("/proc/cpuinfo") as info:
        cpu = next((line.split(":", 1)[1].strip() for line in info
                    if line.startswith("model name")), platform.processor())
    release, packages = versions()
    print(f"Run on {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, {release}, {cpu}, "
          f"{os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}; {packages}; {runs} "
          "alternating runs of each box for the times and memory, the lower of two counts.\n")
    print("| box | instructions | exec to map (median) | peak memory (median) | vesk7 / box: "
          "instructions; time; memory | target | |")
    print("| --- | --- | --- | --- | --- | --- | --- |")
    count, ms, kib = results["vesk7"]
    for name, (c, t, m) in results.items():
        ratios = (count / c, ms / t, kib / m)
        target, met = TARGETS.get(name, ("(shown only)", None))
        verdict = "" if met is None else ("met" if met(*ratios) else "MISSED")
        shown = "" if name == "vesk7" else "; ".join(f"{r:.3f}x" for r in ratios)
        print(f"| {name} | {c / 1e6:.1f} M | {t:.1f} ms | {m / 1024:.1f} MiB | {shown} | "
              f"{'' if name == 'vesk7' else target} | {verdict} |")


main()
