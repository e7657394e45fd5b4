"""vesk7 started from its desktop entry as a person starts it, the package's
files installed under a private prefix that the desktop finds as it finds
/usr/local: from GNOME Shell's app grid by its search, typed, in the terminal
GLib picks (gnome-terminal on Debian 12 and 13), and on KDE Plasma's KWin through
KIO (`kioclient exec`, as Plasma's launchers open an entry), in Konsole;
each through the desktop's launch() (see desktop.py). On each desktop the
banner must show in the terminal, the box over it with the focus, Return
must end both; and where the desktop draws vesk7's icon (GNOME Shell's app
grid, search and window switcher), the icon must be drawn, read from the
screenshot. What each desktop shows is one table.

The command line names the KWin session types to run besides GNOME Shell
(wayland, x11), as tests/CMakeLists.txt finds them installed."""
import contextlib
import functools
import os
import re
import subprocess
import sys
import tempfile
import unittest

from PIL import Image, ImageChops, ImageFilter, ImageOps

import gnome_shell
import kwin
from harness import artifact, as_of, installed_prefix, tesseract, wait_for
from icons import APP_ID, SOURCE, apart, svg_rendering

ENTRY = APP_ID + ".desktop"


def gnome_major():
    """GNOME Shell's major version, 43 on Debian 12, 48 on Debian 13."""
    answer = subprocess.run(["gnome-shell", "--version"], capture_output=True, text=True)
    return int(re.search(r"(\d+)\.", answer.stdout).group(1))


# gnome-terminal's windows as the shell names them, by the shell's version:
# Debian 12's by the terminal's server, Debian 13's by its application id.
GNOME_TERMINAL = {43: "gnome-terminal-server", 48: "org.gnome.Terminal"}

# What each desktop shows, from the launch to the end. "entry" is the desktop
# entry the desktop ties the box to; "icon drawn in", the places where the
# icon was found drawn in a screenshot. Headless KWin runs no launcher and no
# switcher (those are Plasma's); it ties KDE's box to its entry on Wayland and
# X11 alike (see test_kwin.py), and its own view of the box's icon is the
# themed name the entry gives.
EXPECTED = {
    "GNOME Shell": {"terminal": GNOME_TERMINAL, "box": (APP_ID, "Success"),
                    "entry": ENTRY, "banner in the terminal": True,
                    "text in the box": True, "all gone after Return": True,
                    "icon drawn in": ["app grid", "search", "switcher"]},
    "KWin on Wayland": {"terminal": "org.kde.konsole", "box": (APP_ID, "Success"),
                        "entry": APP_ID, "icon": APP_ID, "banner in the terminal": True,
                        "text in the box": True, "all gone after Return": True,
                        "icon drawn in": []},
    "KWin on X11": {"terminal": "konsole", "box": (APP_ID, "Success"), "entry": APP_ID,
                    "icon": APP_ID, "banner in the terminal": True,
                    "text in the box": True, "all gone after Return": True,
                    "icon drawn in": []},
}

# The icon's drawing: the gold 7 spans these of its 256 units, and the
# colours of the gold run within these bounds.
SEVEN = {"x": 72, "y": 66, "width": 112}
GOLD = {"R": (200, 255), "G": (140, 235), "B": (0, 120)}
# The drawing against a desktop's rendering of it, scaled by its own means.
DRAWN_WITHIN = 24
# The smallest icon a tile of the app grid, search or switcher draws; the
# top bar's is smaller.
MIN_TILE_ICON = 32


# ---- Reading screenshots ----

# Type is a few pixels thick: the square reaching this far around a pixel is
# mostly the ground the type is set on, whichever colour each has.
GROUND_RADIUS = 12


def dark_on_light(image):
    """The image in grey, dark type on a light ground everywhere, as OCR
    reads it: turned over wherever the ground around a pixel is dark (the
    shell's dark grid and switcher), kept where it is light (a light
    terminal or box), so each region's polarity comes from its own pixels."""
    grey = image.convert("L")
    dark_ground = grey.filter(ImageFilter.BoxBlur(GROUND_RADIUS)).point(
        lambda v: 255 if v < 128 else 0)
    return Image.composite(ImageOps.invert(grey), grey, dark_ground)


def words(png, layout="11"):
    """The words OCR reads in a screenshot, with their boxes in its pixels:
    dark on light (see dark_on_light), enlarged, and read by OCR's page
    segmentation mode `layout`: by default as sparse text, labels scattered
    over the screen."""
    with Image.open(png) as screen, tempfile.NamedTemporaryFile(suffix=".png") as ready:
        grey = dark_on_light(screen)
        grey.resize((grey.width * 2, grey.height * 2), Image.LANCZOS).save(ready.name)
        tsv = tesseract(ready.name, "stdout", "--psm", layout, "tsv")
    found = []
    for row in tsv.splitlines()[1:]:
        fields = row.split("\t")
        if len(fields) == 12 and fields[11].strip():
            x, y, width, height = (int(value) // 2 for value in fields[6:10])
            found.append({"text": fields[11].strip(), "x": x, "y": y, "width": width,
                          "height": height})
    return found


def text(png, layout="11"):
    return " ".join(word["text"] for word in words(png, layout))


def gold(image):
    """A mask of the gold pixels of an image: 255 where gold, else 0."""
    bands = [band.point(lambda v, low=low, high=high: 255 if low <= v <= high else 0)
             for band, (low, high) in zip(image.convert("RGB").split(), GOLD.values())]
    return ImageChops.multiply(ImageChops.multiply(bands[0], bands[1]), bands[2])


def gold_patches(image):
    """The boxes around the separate patches of gold in an image: the mask
    swollen by a pixel or two first, so that a 7 whose edge is shaded out of
    the gold's bounds stays one patch."""
    mask = gold(image).filter(ImageFilter.MaxFilter(5))
    width = mask.width
    left = {index for index, value in enumerate(mask.getdata()) if value}
    boxes = []
    while left:
        stack, xs, ys = [left.pop()], [], []
        while stack:
            index = stack.pop()
            xs.append(index % width)
            ys.append(index // width)
            for near in (index - 1, index + 1, index - width, index + width):
                if near in left:
                    left.remove(near)
                    stack.append(near)
        # Less the swelling's two pixels on each side.
        boxes.append((min(xs) + 2, min(ys) + 2, max(xs) - 1, max(ys) - 1))
    return boxes


@functools.lru_cache(maxsize=None)
def drawing(size):
    return svg_rendering(os.path.join(SOURCE, "data", "icons", APP_ID + ".svg"), size)


def icon_distance(screen, left, top, size):
    """How far the square at (left, top) is from the drawing at `size`; the
    desktop's background shows through where the drawing is transparent."""
    region = screen.crop((left, top, left + size, top + size)).convert("RGBA")
    return apart(region, Image.alpha_composite(region, drawing(size)))


def drawn_icons(screen):
    """The squares (left, top, size) where vesk7's icon is drawn: each gold
    patch taken for the 7, the square it gives compared with the drawing, a
    pixel or two either way. Icons smaller than a tile's (the top bar's) are
    left out."""
    found = []
    for patch in gold_patches(screen):
        size = round((patch[2] - patch[0]) * 256 / SEVEN["width"])
        if not MIN_TILE_ICON <= size <= 512:
            continue
        left = patch[0] - round(SEVEN["x"] * size / 256)
        top = patch[1] - round(SEVEN["y"] * size / 256)
        nearest = min((icon_distance(screen, left + dx, top + dy, size + ds), dx, dy, ds)
                      for dx in (-2, -1, 0, 1, 2) for dy in (-2, -1, 0, 1, 2) for ds in (-1, 0, 1))
        if nearest[0] <= DRAWN_WITHIN:
            found.append((left + nearest[1], top + nearest[2], size + nearest[3]))
    return found


def label_under(screen, left, top, size):
    """What OCR reads in the strip under an icon, where a tile has its label."""
    strip = screen.crop((left - size // 4, top + size, left + size + size // 4,
                         top + size + size // 2))
    grey = dark_on_light(strip)
    with tempfile.NamedTemporaryFile(suffix=".png") as ready:
        grey.resize((grey.width * 3, grey.height * 3), Image.LANCZOS).save(ready.name)
        return tesseract(ready.name, "stdout", "--psm", "6").strip()


def icon_above(png, label):
    """Whether vesk7's icon is drawn in a tile whose label has a word starting
    with `label` (the tile's edge may read as a letter beside it)."""
    with Image.open(png) as image:
        screen = image.convert("RGB")
    return any(word.startswith(label) for icon in drawn_icons(screen)
               for word in label_under(screen, *icon).split())


# ---- The desktops ----

# How each desktop is started, given the prefix; GNOME Shell on the screen
# its app grid is pictured at in docs/app-grid.png.
KWIN_SESSIONS = {"wayland": "KWin on Wayland", "x11": "KWin on X11"}
DESKTOPS = {"GNOME Shell": functools.partial(gnome_shell.session,
                                             screen={"width": 1920, "height": 1080}),
            **{KWIN_SESSIONS[kind]: functools.partial(kwin.session, kind) for kind in sys.argv[1:]}}
del sys.argv[1:]


def shows_icon(desktop, place):
    """Screenshots of the desktop, the last kept as an artifact, until vesk7's
    icon is drawn above its label at `place`; whether it was."""
    shot = artifact(f"launch-{desktop.name}-{place.replace(' ', '-')}.png")

    def shown():
        desktop.screenshot(shot)
        return icon_above(shot, "Vesk")

    try:
        return wait_for(shown, 60, f"vesk7's icon drawn in {desktop.name}'s {place}", 0.5)
    except TimeoutError as error:
        print(f"\n{error}; see {shot}", flush=True)
        return False


# ---- The launch, the same on every desktop ----

def focused(desktop):
    window = desktop.focused()
    return window and (window.app, window.title)


def banner_and_box(read):
    """Whether the text read off the screen holds the banner and the box. The
    banner names the winner too: the box's caption, and a second one. The
    box, centred over the terminal, may hide the banner's middle lines, so
    two above them are read, as OCR reads them surely, spaces aside."""
    compact = read.replace(" ", "")
    return {"banner in the terminal": "quarnelby.example" in compact and "770077007" in compact,
            "text in the box": "Success" in read and read.count("WINNER") >= 2}


def read_screen(desktop, shot):
    """What the screen shows of the banner and the box, once both are read or
    the time is up: a window may still be opening, or a switcher closing."""
    seen = {}

    def both():
        desktop.screenshot(shot)
        # Read twice, as sparse text and as a page: each now and then splits
        # a line of the terminal's that the other reads whole (the launch
        # screenshots of both releases).
        readings = [banner_and_box(text(shot, layout)) for layout in ("11", "3")]
        seen.update({key: any(reading[key] for reading in readings) for key in readings[0]})
        return all(seen.values())

    with contextlib.suppress(TimeoutError):
        wait_for(both, 30, "the banner and the box on the screen", 0.5)
    return seen


def expected(name):
    """What `name` must show; a value given by GNOME's version (a table) is
    the one for the shell that runs."""
    return {key: as_of(gnome_major(), value) if isinstance(value, dict) else value
            for key, value in EXPECTED[name].items()}


class LaunchFromTheDesktop(unittest.TestCase):
    def test_the_entry_opens_a_terminal_with_the_banner_and_the_box_over_it(self):
        for name, start in DESKTOPS.items():
            with self.subTest(name), installed_prefix() as prefix, start(prefix=prefix) as desktop:
                entry = os.path.join(prefix, "share", "applications", ENTRY)
                seen = self.launch(name, desktop, entry)
                self.assertEqual(seen, expected(name))

    def launch(self, name, desktop, entry):
        """What the desktop shows as vesk7 is started from its entry and ended by Return."""
        drawn = []

        def look(place):
            if shows_icon(desktop, place):
                drawn.append(place)

        desktop.launch(entry, look)
        box = wait_for(lambda: next((w for w in desktop.windows()
                                     if (w.app, w.title) == (APP_ID, "Success") and w.focused),
                                    None), 60, f"the box to have the focus on {name}")
        terminal = next(w for w in desktop.windows() if w.app != APP_ID)
        shot = artifact(f"launch-{name.lower().replace(' ', '-')}-box.png")
        seen = {"terminal": terminal.app, "box": (box.app, box.title), **desktop.app_info(box),
                **read_screen(desktop, shot)}
        if desktop.has_switcher:
            with desktop.switcher():
                look("switcher")
            # The box again, the switcher gone, and the focus where it was.
            read_screen(desktop, artifact("launch-after-switcher.png"))
        wait_for(lambda: focused(desktop) == (APP_ID, "Success"), 10, "the box's focus again")
        desktop.press("Return")
        ours = {APP_ID, terminal.app}
        seen["all gone after Return"] = wait_for(
            lambda: not [w for w in desktop.windows() if w.app in ours], 20,
            f"the box and the terminal to go on {name}")
        seen["icon drawn in"] = drawn
        print(f"\n{name}: {seen}; screenshot {shot}", flush=True)
        return seen


if __name__ == "__main__":
    unittest.main()
