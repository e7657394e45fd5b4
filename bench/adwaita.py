"""The box where a GNOME desktop is named, side by side with libadwaita's and
GTK's own: on Xvfb, with XDG_CURRENT_DESKTOP=GNOME, a session bus and the
settings portal running (light style). vesk7 as built, the bare libadwaita
dialog (an AdwMessageDialog, as vesk7 draws) with OpenGL and without,
zenity --info and the bare GTK 3 dialog; each counted by callgrind from exec
until Enter has dismissed it, and timed from exec to its window mapped, with
its peak memory (alternating medians).
Prints two Markdown tables: the figures, and each vesk7's ratios to the
others. Run inside tests/isolated, as sessions.py.
Usage: adwaita.py BUILD_DIR RUNS [NAME=VESK7]...
  NAME=VESK7: the vesk7 builds measured, side by side (default: BUILD_DIR's,
  as "vesk7"), e.g. "vesk7 before=build/bench/vesk7/vesk7" "vesk7 after=..."."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from boxes import measure, print_tables, private_env  # noqa: E402
from harness import session_bus, wait_for, xvfb  # noqa: E402  the tests' own helpers
from portal import desktop_env, read_color_scheme, set_color_scheme, start_portal  # noqa: E402

build, runs = sys.argv[1], int(sys.argv[2])
ADW = os.path.join(build, "bare_adw_dialog")
VESK7S = dict(arg.split("=", 1) for arg in sys.argv[3:]) or {
    "vesk7": os.path.join(build, "vesk7", "vesk7")}
BOXES = {**{name: [program] for name, program in VESK7S.items()},
         "bare libadwaita dialog, GL": [ADW],
         "bare libadwaita dialog, no GL": [ADW, "--no-gl"],
         "zenity --info": ["zenity", "--info", "--title", "Success", "--text", "U R WINNER"],
         "bare GTK 3 dialog": [os.path.join(build, "bare_dialog")]}
MAP_TIMER = os.path.join(build, "map_timer")
# The targets against each box, on vesk7's figures over the box's: within
# 1.1x the bare libadwaita dialog (the one drawn as vesk7 draws, GL or not),
# at most half zenity's (Debian 13's, built on libadwaita).
WITHIN_BARE = ("<= 1.1x counted and timed", lambda count, ms, kib: max(count, ms) <= 1.1)
TARGETS = {"bare libadwaita dialog, GL": WITHIN_BARE, "bare libadwaita dialog, no GL": WITHIN_BARE,
           "zenity --info": ("<= 0.5x time and memory", lambda count, ms, kib: max(ms, kib) <= 0.5)}
PACKAGES = ("libgtk-3-0", "libgtk-3-0t64", "libgtk-4-1", "libadwaita-1-0", "zenity")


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
    release, packages = versions()
    print_tables(results, VESK7S, TARGETS, release, packages, runs)

main()
