"""The box under each X11 window manager the tests run, each started by the
tests' own driver on a private Xvfb and session bus: vesk7 against the bare
GTK dialog, counted by callgrind from exec until Enter has dismissed it (the
lower of two counts) and timed from exec to its frame mapped (alternating
medians). Prints one Markdown table. Run inside tests/isolated, as root, as
the tests run the window managers.
Usage: window_managers.py BUILD_DIR RUNS [NAME=VESK7...]
NAME=VESK7 puts other builds of vesk7 in the same rounds ("before=PATH")."""
import importlib
import os
import shutil
import sys
import time

build, runs = sys.argv[1], int(sys.argv[2])
# KWin's session installs the program it names into a prefix of its own.
os.environ.setdefault("VESK7", os.path.join(build, "vesk7", "vesk7"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from boxes import measure  # noqa: E402
MAP_TIMER = os.path.join(build, "map_timer")
BOXES = {"vesk7": [os.path.join(build, "vesk7", "vesk7")],
         **{name: [path] for name, path in (arg.split("=", 1) for arg in sys.argv[3:])},
         "bare": [os.path.join(build, "bare_dialog")]}
# Each window manager's module in tests/e2e, and how its session is started.
WINDOW_MANAGERS = {"mutter (GNOME)": ("mutter", {}), "Openbox": ("openbox", {}),
                   "fluxbox": ("fluxbox", {}), "xfwm4 (Xfce, LXQt)": ("xfce", {}),
                   "marco (MATE)": ("mate", {}), "muffin (Cinnamon)": ("cinnamon", {}),
                   "KWin (Plasma, X11)": ("kwin", {"kind": "x11"})}


def main():
    print(f"Run on {time.strftime('%Y-%m-%d')}; {runs} alternating runs of each box for the "
          "times, the lower of two counts.\n")
    names = [name for name in BOXES if name != "bare"]
    print("| window manager | " + " | ".join(f"{name}, exec to map (median) | {name}, instructions"
                                             for name in names)
          + " | bare GTK dialog, exec to map | bare, instructions | vesk7 / bare, time |")
    print("|" + " --- |" * (4 + 2 * len(names)))
    for title, (module, options) in WINDOW_MANAGERS.items():
        if module == "kwin" and not shutil.which("kwin_x11"):
            continue  # KWin runs on Wayland alone from Debian 13 on
        with importlib.import_module(module).session(**options) as desktop:
            results = measure(MAP_TIMER, BOXES, {box: desktop.env for box in BOXES}, runs)
        cells = " | ".join(f"{results[name][1]:.1f} ms | {results[name][0] / 1e6:.1f} M"
                           for name in names)
        print(f"| {title} | {cells} | {results['bare'][1]:.1f} ms | "
              f"{results['bare'][0] / 1e6:.1f} M | "
              f"{results['vesk7'][1] / results['bare'][1]:.2f}x |", flush=True)


main()
