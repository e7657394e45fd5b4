"""Screenshots of boxes on a desktop that the tests' own drivers start, light
and then dark as the desktop's settings make it: under a private KWin on
Wayland in Plasma's default colour scheme (Breeze) and in Breeze Dark
(`kwin`), or under LXQt as the tests run it, xfwm4 on Xvfb, with LXQt's
appearance as its settings write lxqt.conf, its own and then the palette
and theme "Dark" (`lxqt`). Each box is started as the desktop's session
starts a program, shot with the window manager's frame once it has the
focus, and ended by a key (Return on Plasma; Escape on LXQt, a question's
No, so that lxqt-leave leaves no session); then each style's boxes side by
side in one picture. Run inside tests/isolated, as the tests run.
Usage: desktop_screenshots.py DESKTOP OUT_DIR PREFIX NAME=COMMAND...
  e.g. desktop_screenshots.py kwin docs plasma527 vesk7=vesk7 \\
           'kdialog=kdialog --title Success --msgbox "U R WINNER"'
       desktop_screenshots.py lxqt docs lxqt12 vesk7=vesk7 'lxqt-leave=lxqt-leave --logout'
saves OUT_DIR/PREFIX-light.png and OUT_DIR/PREFIX-dark.png, the boxes in the
order named, and each box alone in OUT_DIR/PREFIX-STYLE-NAME.png, and prints
each box's frame and client sizes. vesk7 is the one that VESK7 names,
installed in a private prefix whose programs come first on PATH (under LXQt
without VESK7, the one on PATH)."""
import contextlib
import os
import shlex
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import kwin  # noqa: E402  the tests' own drivers
import lxqt  # noqa: E402
from desktop import with_prefix  # noqa: E402
from harness import VESK7, crop, installed_prefix, stop, wait_exit, wait_for  # noqa: E402

MARGIN = 12  # around the frame, so that its shadow and edge show


@contextlib.contextmanager
def lxqt_session(dark):
    """LXQt with vesk7 installed, as KWin's session has it, so that the box's
    title bar shows its icon: from VESK7's build folder into a private
    prefix, or, where VESK7 is unset, as its packages installed it (in a
    root of another release, say)."""
    with contextlib.ExitStack() as stack:
        desktop = stack.enter_context(lxqt.session())
        if VESK7:
            desktop.env = with_prefix(desktop.env, stack.enter_context(installed_prefix()))
        lxqt.set_dark_style(desktop.env, dark)
        yield desktop


# Each desktop: its session in a style (dark or not), how long a new window
# takes to be drawn whole (KWin's opening animation), the key that ends a box.
DESKTOPS = {
    "kwin": (lambda dark: kwin.session("wayland", kwin.colour_scheme("BreezeDark") if dark else {}),
             1.0, "Return"),
    "lxqt": (lxqt_session, 0.5, "Escape"),
}


def shoot(desktop, command, path, settle, key):
    """Starts the box, shoots its frame once it has the focus, ends it by `key`."""
    known = {window.id for window in desktop.windows()}
    box = subprocess.Popen(command, env=desktop.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    try:
        window = wait_for(lambda: next((w for w in desktop.windows()
                                        if w.id not in known and w.focused), None),
                          60, f"a focused window of {command[0]}", 0.1)
        time.sleep(settle)
        window = desktop.now(window)
        frame = window.frame
        print(f"{os.path.basename(path)}: {window.title!r}, frame {frame['width']}x"
              f"{frame['height']}, client {window.client['width']}x{window.client['height']}",
              flush=True)
        desktop.screenshot_screen(path)
        crop(path, dict(x=frame["x"] - MARGIN, y=frame["y"] - MARGIN,
                        width=frame["width"] + 2 * MARGIN, height=frame["height"] + 2 * MARGIN), path)
        desktop.press(key)
        status = wait_exit(box, 20)
        if status != 0:
            raise RuntimeError(f"{command[0]} ended by {key} with status {status}")
    finally:
        stop(box)


def main():
    (session, settle, key), out, prefix = DESKTOPS[sys.argv[1]], sys.argv[2], sys.argv[3]
    boxes = dict(arg.split("=", 1) for arg in sys.argv[4:])
    os.makedirs(out, exist_ok=True)
    for style in ("light", "dark"):
        with session(style == "dark") as desktop:
            shots = []
            for name, command in boxes.items():
                shots.append(os.path.join(out, f"{prefix}-{style}-{name}.png"))
                shoot(desktop, shlex.split(command), shots[-1], settle, key)
            both = os.path.join(out, f"{prefix}-{style}.png")
            subprocess.run(["convert", *shots, "-background", "black", "-gravity", "north",
                            "+append", "-strip", both], check=True)
            print(both, flush=True)


main()
