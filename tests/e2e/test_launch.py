"""vesk7 started from its desktop entry as a person starts it, the package's
files installed under a private prefix named in XDG_DATA_DIRS: from GNOME
Shell's app grid by its search, typed, in the terminal GLib picks
(gnome-terminal on Debian 12), and on KDE Plasma's KWin through KIO
(`kioclient exec`, as Plasma's launchers open an entry), in Konsole. On each
desktop the banner must show in the terminal, the box over it with the focus,
Return must end both; and where the desktop draws vesk7's icon (GNOME Shell's
app grid, search and window switcher), the icon must be drawn, read from the
screenshot. The steps of each desktop are small functions; what each shows
is one table."""
import contextlib
import functools
import os
import re
import shutil
import subprocess
import tempfile
import types
import unittest
from unittest import mock

from gi.repository import GLib
from PIL import Image, ImageChops

import gnome_shell
import kwin
from harness import DIES_WITH_TEST, VESK7, artifact, wait_for
from icons import APP_ID, SOURCE, apart, svg_rendering

ENTRY = APP_ID + ".desktop"

# What each desktop shows, from the launch to the end. "entry" is the desktop
# entry the desktop ties the box to; "icon drawn in", the places where the
# icon was found drawn in a screenshot. Headless KWin runs no launcher and no
# switcher (those are Plasma's), and on X11 it ties the box to no entry (see
# test_kwin.py); KWin's own view of the box's icon is its themed name.
EXPECTED = {
    "GNOME Shell": {"terminal": "gnome-terminal-server", "box": (APP_ID, "Success"),
                    "entry": ENTRY, "banner in the terminal": True,
                    "text in the box": True, "all gone after Return": True,
                    "icon drawn in": ["app grid", "search", "switcher"]},
    "KWin on Wayland": {"terminal": "org.kde.konsole", "box": (APP_ID, "Success"),
                        "entry": APP_ID, "icon": APP_ID, "banner in the terminal": True,
                        "text in the box": True, "all gone after Return": True,
                        "icon drawn in": []},
    "KWin on X11": {"terminal": "konsole", "box": (APP_ID, "Success"), "entry": "",
                    "icon": "16, 32, 48, 64, 128", "banner in the terminal": True,
                    "text in the box": True, "all gone after Return": True,
                    "icon drawn in": []},
}

# The icon's drawing: the gold 7 spans these of its 256 units, and the
# colours of the gold run within these bounds.
SEVEN = {"x": 72, "y": 66, "width": 112}
GOLD = {"R": (200, 255), "G": (140, 235), "B": (0, 120)}
# The drawing against a desktop's rendering of it, scaled by its own means.
DRAWN_WITHIN = 24


# ---- Reading screenshots ----

def words(png):
    """The words OCR reads in a screenshot, with their boxes in its pixels:
    enlarged and inverted first, light type on a dark desktop, and read as
    sparse text, labels scattered over the screen."""
    with tempfile.NamedTemporaryFile(suffix=".png") as enlarged:
        subprocess.run(["convert", png, "-colorspace", "Gray", "-negate", "-resize", "200%",
                        enlarged.name], check=True)
        tsv = subprocess.run(["tesseract", enlarged.name, "stdout", "--psm", "11", "tsv"],
                             capture_output=True, text=True, check=True).stdout
    found = []
    for row in tsv.splitlines()[1:]:
        fields = row.split("\t")
        if len(fields) == 12 and fields[11].strip():
            x, y, width, height = (int(value) // 2 for value in fields[6:10])
            found.append({"text": fields[11].strip(), "x": x, "y": y, "width": width,
                          "height": height})
    return found


def text(png):
    return " ".join(word["text"] for word in words(png))


def gold_box(image):
    """The box around the gold pixels of an image, or None."""
    bands = [band.point(lambda v, low=low, high=high: 255 if low <= v <= high else 0)
             for band, (low, high) in zip(image.convert("RGB").split(), GOLD.values())]
    return ImageChops.multiply(ImageChops.multiply(bands[0], bands[1]), bands[2]).getbbox()


@functools.lru_cache(maxsize=None)
def drawing(size):
    return svg_rendering(os.path.join(SOURCE, "data", "icons", APP_ID + ".svg"), size)


def icon_distance(screen, left, top, size):
    """How far the square at (left, top) is from the drawing at `size`; the
    desktop's background shows through where the drawing is transparent."""
    region = screen.crop((left, top, left + size, top + size)).convert("RGBA")
    return apart(region, Image.alpha_composite(region, drawing(size)))


def icon_above(png, label):
    """Whether vesk7's icon is drawn above a word starting with `label`: the
    gold 7 found there, the square it gives compared with the drawing, a
    pixel or two either way."""
    screen = Image.open(png).convert("RGB")
    for word in words(png):
        if not word["text"].startswith(label):
            continue
        middle = word["x"] + word["width"] // 2
        area = (max(middle - 120, 0), max(word["y"] - 240, 0), middle + 120, word["y"])
        seven = gold_box(screen.crop(area))
        if not seven:
            continue
        size = round((seven[2] - seven[0]) * 256 / SEVEN["width"])
        left = area[0] + seven[0] - round(SEVEN["x"] * size / 256)
        top = area[1] + seven[1] - round(SEVEN["y"] * size / 256)
        nearest = min(icon_distance(screen, left + dx, top + dy, size + ds)
                      for dx in (-2, -1, 0, 1, 2) for dy in (-2, -1, 0, 1, 2) for ds in (-1, 0, 1))
        if nearest <= DRAWN_WITHIN:
            return True
    return False


# ---- GNOME Shell ----

KEYSYMS = {"Return": 0xff0d, "Escape": 0xff1b, "Tab": 0xff09, "Shift_L": 0xffe1,
           "Alt_L": 0xffe9, "Super_L": 0xffeb}


def gnome_keyboard(shell):
    """A key function of a remote-desktop session of our own: key(name, down)."""
    def call(path, interface, method, args=None):
        return shell.call("org.gnome.Mutter.RemoteDesktop", path, interface, method, args)

    session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                   "CreateSession")[0]
    call(session, "org.gnome.Mutter.RemoteDesktop.Session", "Start")

    def key(name, down):
        keysym = KEYSYMS.get(name) or ord(name)
        call(session, "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeysym",
             GLib.Variant("(ub)", (keysym, down)))
    return key


def tap(key, *names):
    """Presses the keys in order and lets them go in reverse: a chord."""
    for name in names:
        key(name, True)
    for name in reversed(names):
        key(name, False)


def gnome_windows(shell):
    return [{"class": w.get("wm-class"), "title": w.get("title"), "focused": w.get("has-focus"),
             "entry": w.get("app-id")} for w in shell.windows()]


def gnome_shows_icon(desktop, place):
    """Screenshots of the shell, the last kept as an artifact, until vesk7's
    icon is drawn above its label there; the place is then noted as drawn."""
    shot = artifact(f"launch-gnome-{place.replace(' ', '-')}.png")

    def shown():
        desktop.shell.screenshot(shot)
        return icon_above(shot, "Vesk")

    try:
        wait_for(shown, 60, f"vesk7's icon drawn in GNOME Shell's {place}", 0.5)
        desktop.drawn.append(place)
    except TimeoutError as error:
        print(f"\n{error}; see {shot}", flush=True)


def gnome_launch(desktop):
    """Super+A opens the app grid, "vesk" searches it, Return starts the first result."""
    key = desktop.key
    tap(key, "Shift_L")  # the first key after the start is lost
    tap(key, "Super_L", "a")
    gnome_shows_icon(desktop, "app grid")
    for letter in "vesk":
        tap(key, letter)
    gnome_shows_icon(desktop, "search")
    tap(key, "Return")


def gnome_switcher(desktop):
    """Alt+Tab held open while its screenshot is read, then Escape; True,
    since there is a switcher to close."""
    key = desktop.key
    key("Alt_L", True)
    try:
        tap(key, "Tab")
        gnome_shows_icon(desktop, "switcher")
        tap(key, "Escape")
    finally:
        key("Alt_L", False)
    return True


@contextlib.contextmanager
def gnome_desktop():
    """A private headless GNOME Shell at 1920x1080 that finds vesk7 in its
    prefix, as a session does: the prefix on its XDG_DATA_DIRS, its games on
    PATH, and the session's locale and display in its bus's activation
    environment, whence it starts gnome-terminal's server."""
    root = tempfile.mkdtemp(prefix="vesk7-launch-")
    os.chmod(root, 0o755)  # the shell's user reads the prefix
    try:
        prefix = os.path.join(root, "prefix")
        subprocess.run(["cmake", "--install", os.path.dirname(VESK7), "--prefix", prefix],
                       check=True, capture_output=True)
        data_dirs = f"{prefix}/share:/usr/local/share:/usr/share"
        folders = gnome_shell._private_folders

        def with_prefix(*args):
            # The shell's helper makes its environment itself; this is where
            # the prefix goes in until it takes one.
            return dict(folders(*args), XDG_DATA_DIRS=data_dirs)

        with mock.patch.object(gnome_shell, "MONITOR", "1920x1080"), \
                mock.patch.object(gnome_shell, "_private_folders", with_prefix), \
                mock.patch.dict(os.environ, PATH=f"{prefix}/games:{os.environ['PATH']}"), \
                gnome_shell.headless_gnome_shell() as shell:
            # The shell may take a key's release later than the repeat delay
            # after its press when the machine is busy: a Return would then
            # start vesk7 again and again.
            subprocess.run(["gsettings", "set", "org.gnome.desktop.peripherals.keyboard", "repeat",
                            "false"], env=shell.env, check=True, capture_output=True, timeout=60)
            # gnome-terminal's server refuses a locale that is not UTF-8.
            shell.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "UpdateActivationEnvironment", GLib.Variant("(a{ss})", (
                           {"WAYLAND_DISPLAY": gnome_shell.DISPLAY_NAME, "LANG": "C.UTF-8"},)))
            desktop = types.SimpleNamespace(
                shell=shell, key=gnome_keyboard(shell), drawn=[],
                windows=lambda: gnome_windows(shell), screenshot=shell.screenshot)
            desktop.launch = lambda: gnome_launch(desktop)
            desktop.switcher = lambda: gnome_switcher(desktop)
            # The first key after a new window is lost: a harmless one goes first.
            desktop.press = lambda name: [tap(desktop.key, key) for key in ("Shift_L", name)]
            yield desktop
    finally:
        shutil.rmtree(root, ignore_errors=True)


# ---- KWin ----

def kwin_windows(session):
    return [{"class": w["resourceClass"], "title": w["caption"], "focused": w["active"],
             "entry": w["desktopFileName"], "icon": kwin_icon(w["icon"])}
            for w in session.windows()["windows"]]


def kwin_icon(description):
    """KWin's icon for a window: its themed name, or the sizes it holds."""
    name = re.search(r'QIcon\("([^"]+)"', description)
    return name.group(1) if name else ", ".join(re.findall(r"QSize\((\d+), \d+\)", description))


def kwin_launch(session):
    """KIO opens the desktop entry, as Plasma's launchers do: kioclient exec."""
    prefix = session.env["XDG_DATA_DIRS"].split(":")[0].removesuffix("/share")
    client = shutil.which("kioclient") or "kioclient5"  # Plasma 6, Plasma 5
    # It returns once the terminal has started, which holds its output open.
    subprocess.run([*DIES_WITH_TEST, client, "exec", f"{prefix}/share/applications/{ENTRY}"],
                   env=dict(session.env, PATH=f"{prefix}/games:{session.env['PATH']}"),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=60)


@contextlib.contextmanager
def kwin_desktop(session_type):
    with kwin.kwin_session(session_type) as session:
        yield types.SimpleNamespace(
            drawn=[], windows=lambda: kwin_windows(session), screenshot=session.screenshot,
            launch=lambda: kwin_launch(session), switcher=lambda: False, press=session.press)


DESKTOPS = {"GNOME Shell": gnome_desktop, "KWin on Wayland": lambda: kwin_desktop("wayland")}
if shutil.which("kwin_x11"):  # Debian 12, whose Plasma runs on X11 by default
    DESKTOPS["KWin on X11"] = lambda: kwin_desktop("x11")


# ---- The launch, the same on every desktop ----

def focused(desktop):
    window = next((w for w in desktop.windows() if w["focused"]), None)
    return window and (window["class"], window["title"])


def banner_and_box(read):
    """Whether the text read off the screen holds the banner and the box. The
    banner names the winner too: the box's caption, and a second one."""
    return {"banner in the terminal": "This is Vesk 7" in read,
            "text in the box": "Success" in read and read.count("WINNER") >= 2}


def read_screen(desktop, shot):
    """What the screen shows of the banner and the box, once both are read or
    the time is up: a window may still be opening, or a switcher closing."""
    seen = {}

    def both():
        desktop.screenshot(shot)
        seen.update(banner_and_box(text(shot)))
        return all(seen.values())

    with contextlib.suppress(TimeoutError):
        wait_for(both, 30, "the banner and the box on the screen", 0.5)
    return seen


class LaunchFromTheDesktop(unittest.TestCase):
    def test_the_entry_opens_a_terminal_with_the_banner_and_the_box_over_it(self):
        for name, start in DESKTOPS.items():
            with self.subTest(name), contextlib.ExitStack() as stack:
                try:
                    desktop = stack.enter_context(start())
                except (gnome_shell.Unavailable, kwin.Unavailable) as reason:
                    print(f"\n{name} cannot run here: {reason}", flush=True)
                    self.skipTest(f"{name} cannot run here")
                self.assertEqual(self.launch(name, desktop), EXPECTED[name])

    def launch(self, name, desktop):
        """What the desktop shows as vesk7 is started from its entry and ended by Return."""
        desktop.launch()
        box = wait_for(lambda: next((w for w in desktop.windows()
                                     if (w["class"], w["title"]) == (APP_ID, "Success")
                                     and w["focused"]), None), 60,
                       f"the box to have the focus on {name}")
        terminal = next(w for w in desktop.windows() if w["class"] != APP_ID)
        shot = artifact(f"launch-{name.lower().replace(' ', '-')}-box.png")
        seen = {"terminal": terminal["class"], "box": (box["class"], box["title"]),
                "entry": box["entry"], **read_screen(desktop, shot)}
        if desktop.switcher():
            # The box again, the switcher gone, and the focus where it was.
            read_screen(desktop, artifact("launch-after-switcher.png"))
        wait_for(lambda: focused(desktop) == (APP_ID, "Success"), 10, "the box's focus again")
        desktop.press("Return")
        ours = {APP_ID, terminal["class"]}
        seen["all gone after Return"] = wait_for(
            lambda: not [w for w in desktop.windows() if w["class"] in ours], 20,
            f"the box and the terminal to go on {name}")
        seen["icon drawn in"] = desktop.drawn
        if "icon" in box:
            seen["icon"] = box["icon"]
        print(f"\n{name}: {seen}; screenshot {shot}", flush=True)
        return seen


if __name__ == "__main__":
    unittest.main()
