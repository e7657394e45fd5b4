"""The box in four desktop sessions on Xvfb: no session bus, a session bus
without the settings portal, the portal with a light style, the portal with
a dark one. vesk7 with no desktop named and with GNOME named, against the
bare GTK dialog, which on the dark desktop takes its theme's dark variant as
a user chooses it, in its settings.ini.
Prints one Markdown table. Run inside tests/isolated: the portal mounts its
document store in the session's runtime folder.
Usage: sessions.py BUILD_DIR RUNS [NAME=VESK7]...
  NAME=VESK7: the vesk7 builds measured, side by side (default: BUILD_DIR's,
  as "vesk7"), e.g. "before=OLD/vesk7" "after=build/bench/vesk7/vesk7"."""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from boxes import measure, private_env  # noqa: E402
from harness import session_bus, wait_for, xvfb  # noqa: E402  the tests' own helpers
from portal import desktop_env, read_color_scheme, set_color_scheme, start_portal  # noqa: E402

build, runs = sys.argv[1], int(sys.argv[2])
VESK7S = dict(arg.split("=", 1) for arg in sys.argv[3:]) or {
    "vesk7": os.path.join(build, "vesk7", "vesk7")}
GNOME = ", GNOME named"
BOXES = {**{name + named: [program] for name, program in VESK7S.items() for named in ("", GNOME)},
         "bare": [os.path.join(build, "bare_dialog")]}
MAP_TIMER = os.path.join(build, "map_timer")
# Each session's name, and the style its portal reports (None: no portal).
SESSIONS = {"no session bus": None, "a session bus, no portal": None,
            "the portal, light": "default", "the portal, dark": "prefer-dark"}


def chosen_dark(env, root):
    """The environment of a GTK program whose user chose the dark variant."""
    config = os.path.join(root, "dark-config", "gtk-3.0")
    os.makedirs(config)
    with open(os.path.join(config, "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-application-prefer-dark-theme=1\n")
    return dict(env, XDG_CONFIG_HOME=os.path.dirname(config))


def counted_and_timed(env, bare_env):
    """Each box's lowest count and median time to map: each vesk7 with no
    desktop named and with GNOME named, in the same session."""
    unnamed = {k: v for k, v in env.items() if k != "XDG_CURRENT_DESKTOP"}
    envs = {name: dict(unnamed, XDG_CURRENT_DESKTOP="GNOME") if name.endswith(GNOME) else unnamed
            for name in BOXES}
    envs["bare"] = bare_env
    results = measure(MAP_TIMER, BOXES, envs, runs)
    return ({name: count for name, (count, _, _) in results.items()},
            {name: ms for name, (_, ms, _) in results.items()})


def session(name, style):
    with xvfb() as display, tempfile.TemporaryDirectory() as root:
        env = private_env(display, root)
        if name == "no session bus":
            env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={root}/no-bus"
            return counted_and_timed(env, env)
        if style is None:
            # A bus that could start the portal; vesk7 never asks it to.
            with session_bus(env) as env:
                return counted_and_timed(env, env)
        with session_bus(desktop_env(env)) as env:
            start_portal(env)
            set_color_scheme(env, style)
            number = "uint32 1" if style == "prefer-dark" else "uint32 0"
            wait_for(lambda: number in read_color_scheme(env), 30, f"the portal to say {style}")
            return counted_and_timed(env, chosen_dark(env, root) if style == "prefer-dark" else env)


def main():
    results = {name: session(name, style) for name, style in SESSIONS.items()}
    print(f"Run on {time.strftime('%Y-%m-%d')}; {runs} alternating runs of each box for the "
          "times, the lower of two counts.\n")
    print("| session | vesk7 | instructions | GNOME named | named / not | bare GTK dialog | "
          "not named / bare | exec to map (median), not named; named | bare GTK dialog |")
    print("| --- | --- | --- | --- | --- | --- | --- | --- | --- |")
    for session_name, (counts, times) in results.items():
        for name in VESK7S:
            plain, named = counts[name], counts[name + GNOME]
            print(f"| {session_name} | {name} | {plain / 1e6:.1f} M | {named / 1e6:.1f} M | "
                  f"{named / plain:.3f}x | {counts['bare'] / 1e6:.1f} M | "
                  f"{plain / counts['bare']:.3f}x | {times[name]:.1f} ms; "
                  f"{times[name + GNOME]:.1f} ms | {times['bare']:.1f} ms |")
    base_counts, base_times = results["a session bus, no portal"]
    for name in VESK7S:
        for session_name in ("the portal, light", "the portal, dark"):
            counts, times = results[session_name]
            print(f"\n{name}, {session_name}, over a bus without the portal: "
                  f"{100 * (counts[name] / base_counts[name] - 1):+.1f}% instructions, "
                  f"{times[name] - base_times[name]:+.1f} ms to map", end="")
    print()


main()
