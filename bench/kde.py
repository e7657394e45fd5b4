"""The box where a KDE Plasma desktop is named, side by side with Qt's own
and KDE's: on Xvfb, with XDG_CURRENT_DESKTOP=KDE and a session bus, vesk7 as
its package installs it, under a private prefix whose icons and desktop entry
the session finds (Qt's message box through KDE's platform theme, from its
plugin, the window's icon vesk7's own),
bare_qt_box.cpp (the same message in Qt's message box, Qt linked in, the same
Qt and platform theme), `kdialog --msgbox` (KDE's own), and the GTK 3 box for
scale (vesk7 with no desktop named, and the bare GTK 3 dialog); each counted
by callgrind from exec until Enter has dismissed it, and timed from exec to
its window mapped, with its peak memory (alternating medians).
Where LXQt's platform theme is installed, vesk7 with LXQt named as its
session names it, beside the bare Qt box through LXQt's theme, too.
Prints two Markdown tables: the figures, and vesk7's ratios to the others.
Run inside tests/isolated, as sessions.py. Other builds of vesk7 join the
same rounds as NAME=PROGRAM (the program in its build folder), installed as
vesk7 is, under KDE too, and are weighed as vesk7 is.
Usage: kde.py BUILD_DIR RUNS [NAME=PROGRAM...]"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from boxes import measure, print_tables, private_env  # noqa: E402
from desktop import with_prefix  # noqa: E402
from harness import session_bus, xvfb  # noqa: E402  the tests' own helpers

build, runs = sys.argv[1], int(sys.argv[2])
VESK7 = os.path.join(build, "vesk7", "vesk7")
# The Qt of KDE's platform theme here: Qt 6's from Plasma 6 on, else Qt 5's.
QT = 6 if os.path.exists("/usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/"
                         "KDEPlasmaPlatformTheme6.so") else 5
OTHERS = dict(arg.split("=", 1) for arg in sys.argv[3:])
BUILT = {"vesk7": VESK7, **OTHERS}
KDE = {f"bare Qt {QT} message box": [os.path.join(build, f"bare_qt{QT}_box")],
       "kdialog --msgbox": ["kdialog", "--title", "Success", "--msgbox", "U R WINNER"]}
GTK = {"vesk7, no desktop named (GTK 3 box)": [VESK7],
       "bare GTK 3 dialog": [os.path.join(build, "bare_dialog")]}
# LXQt's theme, where it is installed, and the Qt it is built for: the box
# where LXQt is the desktop, beside the bare Qt box through the same theme.
LXQT_QT = next((major for major in (6, 5) if os.path.exists(
    f"/usr/lib/x86_64-linux-gnu/qt{major}/plugins/platformthemes/libqtlxqt.so")), None)
LXQT = {} if LXQT_QT is None else {
    f"bare Qt {LXQT_QT} message box, LXQt": [os.path.join(build, f"bare_qt{LXQT_QT}_box")]}
MAP_TIMER = os.path.join(build, "map_timer")
# The targets against each box, on vesk7's figures over the box's, for each
# vesk7 under KDE; under LXQt, vesk7 is shown beside the bare box alone.
KDE_TARGETS = {f"bare Qt {QT} message box": ("<= 1.1x counted and timed",
                                            lambda count, ms, kib: max(count, ms) <= 1.1),
               "kdialog --msgbox": ("<= 0.5x time and memory",
                                    lambda count, ms, kib: max(ms, kib) <= 0.5)}
TARGETS = {(vesk7, name): target for vesk7 in BUILT for name, target in KDE_TARGETS.items()}
PACKAGES = ("libqt5widgets5", "libqt6widgets6", "plasma-integration", "lxqt-qtplugin", "kdialog",
            "libgtk-3-0",
            "kimageformat-plugins", "kimageformat6-plugins", "qt5-image-formats-plugins",
            "qt6-image-formats-plugins")


def versions():
    found = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Abbrev}${Package} ${Version}\\n",
                            *PACKAGES], capture_output=True, text=True).stdout
    installed = [line[3:] for line in found.splitlines() if line.startswith("ii")]
    with open("/etc/os-release") as f:
        release = dict(line.rstrip().split("=", 1) for line in f if "=" in line)
    return release.get("PRETTY_NAME", "").strip('"'), "; ".join(installed)


def installed(program, prefix):
    """The program of vesk7's build folder, installed under `prefix` as its
    package installs it (program, Qt plugins, desktop entry, icons)."""
    subprocess.run(["cmake", "--install", os.path.dirname(program), "--prefix", prefix],
                   check=True, capture_output=True)
    return [os.path.join(prefix, "games", "vesk7")]


def run():
    with xvfb() as display, tempfile.TemporaryDirectory() as root:
        os.chmod(root, 0o755)  # the plugin is taken only from where no one else may write
        vesk7s = {name: installed(program, os.path.join(root, f"prefix-{number}"))
                  for number, (name, program) in enumerate(BUILT.items())}
        with session_bus(private_env(display, os.path.join(root, "home"))) as env:
            kde = with_prefix(dict(env, XDG_CURRENT_DESKTOP="KDE", KDE_FULL_SESSION="true"),
                              os.path.join(root, "prefix-0"))
            # As LXQt's session sets it (tests/e2e/lxqt.py), with no window manager, as for KDE.
            lxqt = with_prefix(dict(env, XDG_CURRENT_DESKTOP="LXQt", QT_QPA_PLATFORMTHEME="lxqt",
                                    XDG_CONFIG_DIRS="/etc:/etc/xdg:/usr/share"),
                               os.path.join(root, "prefix-0"))
            lxqt_boxes = {"vesk7, LXQt": vesk7s["vesk7"], **LXQT} if LXQT else {}
            boxes = {**vesk7s, **KDE}
            envs = {**{name: kde for name in boxes}, **{name: lxqt for name in lxqt_boxes},
                    **{name: env for name in GTK}}
            return measure(MAP_TIMER, {**boxes, **lxqt_boxes, **GTK}, envs, runs)


def main():
    results = run()
    release, packages = versions()
    print_tables(results, ["vesk7", *OTHERS, *(["vesk7, LXQt"] if LXQT else [])], TARGETS,
                 release, packages, runs)

main()
