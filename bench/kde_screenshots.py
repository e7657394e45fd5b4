"""Screenshots of boxes under a private KWin (Wayland), started by the tests'
own driver, in Plasma's default colour scheme (Breeze) and in Breeze Dark: each
box started as a Plasma session starts a program (XDG_CURRENT_DESKTOP=KDE),
shot with KWin's frame once it has the focus, and ended by Return; then each
style's boxes side by side in one picture. Run inside tests/isolated, as the
KWin tests run.
Usage: kde_screenshots.py OUT_DIR PREFIX NAME=COMMAND...
  e.g. kde_screenshots.py docs plasma527 vesk7=build/linux/vesk7 \\
           'kdialog=kdialog --title Success --msgbox "U R WINNER"'
saves OUT_DIR/PREFIX-light.png and OUT_DIR/PREFIX-dark.png, the boxes in the
order named, and each box alone in OUT_DIR/PREFIX-STYLE-NAME.png."""
import os
import shlex
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import kwin  # noqa: E402  the tests' own driver
from boxes import end_by_return  # noqa: E402
from harness import crop, stop, wait_for  # noqa: E402

STYLES = {"light": {}, "dark": kwin.colour_scheme("BreezeDark")}
MARGIN = 12  # around the frame, so that its shadow and edge show


def shoot(desktop, command, path):
    """Starts the box, shoots its frame once it has the focus, ends it by Return."""
    box = subprocess.Popen(command, env=desktop.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    try:
        # KDE's programs add their own name to the title: "Success — KDialog".
        window = wait_for(lambda: next((w for w in desktop.windows()
                                        if w.title.startswith("Success") and w.focused), None),
                          60, "a focused window titled Success", 0.1)
        time.sleep(1.0)  # KWin's opening animation
        frame = desktop.now(window).frame
        desktop.screenshot_screen(path)
        crop(path, dict(x=frame["x"] - MARGIN, y=frame["y"] - MARGIN,
                        width=frame["width"] + 2 * MARGIN, height=frame["height"] + 2 * MARGIN), path)
    except BaseException:
        stop(box)
        raise
    end_by_return(desktop, box, command)


def main():
    out, prefix = sys.argv[1], sys.argv[2]
    boxes = dict(arg.split("=", 1) for arg in sys.argv[3:])
    os.makedirs(out, exist_ok=True)
    for style, settings in STYLES.items():
        with kwin.session("wayland", settings) as desktop:
            shots = []
            for name, command in boxes.items():
                shots.append(os.path.join(out, f"{prefix}-{style}-{name}.png"))
                shoot(desktop, shlex.split(command), shots[-1])
            both = os.path.join(out, f"{prefix}-{style}.png")
            subprocess.run(["convert", *shots, "-background", "black", "-gravity", "north",
                            "+append", "-strip", both], check=True)
            print(both, flush=True)


main()
