"""The dialog's icon and name on X11, where task switchers and desktops read
them: with the icon installed in a private prefix, and with it not installed,
as when the program runs from its build folder. Runs inside its own D-Bus
session, so that the accessibility bus is there."""
import os
import shutil
import subprocess
import tempfile
import unittest

from PIL import Image

import bare_x
from harness import DIES_WITH_TEST, VESK7, artifact, wait_exit
from icons import APP_ID, HICOLOR_SIZES, TOLERANCE, distance

BUILD = os.path.dirname(VESK7)
# From hicolor-icon-theme, which GTK depends on: the theme every desktop has.
HICOLOR_INDEX = "/usr/share/icons/hicolor/index.theme"
# GTK tells an image's type by the MIME database before it loads the image.
MIME_DATABASE = "/usr/share/mime"


def xprop(display, window, *args):
    return subprocess.run(["xprop", "-id", window, *args], env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True, check=True).stdout


def net_wm_icon(display, window):
    """The RGBA images of the window's _NET_WM_ICON; [] when it has none."""
    # Every value in decimal, however many: width, height, then width * height
    # ARGB pixels, per image.
    answer = xprop(display, window, "-len", str(1 << 30), "-notype",
                   "-f", "_NET_WM_ICON", "32c", " $0+", "_NET_WM_ICON")
    if "not found" in answer:
        return []
    values = [int(value) for value in answer.split(None, 1)[1].split(",")]
    images = []
    while values:
        width, height, values = values[0], values[1], values[2:]
        pixels, values = values[:width * height], values[width * height:]
        rgba = b"".join(((argb << 8 | argb >> 24) & 0xffffffff).to_bytes(4, "big")
                        for argb in pixels)
        images.append(Image.frombytes("RGBA", (width, height), rgba))
    return images


def private_share(root, installed):
    """A data folder holding the hicolor theme and the MIME database, with
    vesk7 installed in its prefix or not; the environment that makes it the
    only one GTK reads, whatever the machine has installed."""
    os.makedirs(os.path.join(root, "share", "icons", "hicolor"))
    shutil.copy(HICOLOR_INDEX, os.path.join(root, "share", "icons", "hicolor"))
    os.symlink(MIME_DATABASE, os.path.join(root, "share", "mime"))
    if installed:
        subprocess.run(["cmake", "--install", BUILD, "--prefix", root], check=True,
                       capture_output=True)
    home = os.path.join(root, "home")
    runtime = os.path.join(root, "runtime")
    os.mkdir(home)
    os.mkdir(runtime, 0o700)
    return {"XDG_DATA_DIRS": os.path.join(root, "share"), "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"), "XDG_RUNTIME_DIR": runtime}


class WindowIcon(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = cls.enterClassContext(bare_x.session())
        cls.display = cls.desktop.display

    def run_dialog(self, installed):
        """Starts vesk7 against a private data folder; returns the icon and
        WM_CLASS of its window, and its stderr once Return has dismissed it."""
        root = tempfile.mkdtemp(prefix="vesk7-window-icon-")
        self.addCleanup(shutil.rmtree, root)
        env = dict(os.environ, DISPLAY=self.display, **private_share(root, installed))
        process = subprocess.Popen([*DIES_WITH_TEST, VESK7], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        self.addCleanup(process.kill)
        self.addCleanup(process.stderr.close)
        window = self.desktop.find("Success", pid=process.pid)
        icons = net_wm_icon(self.display, str(window.id))
        wm_class = xprop(self.display, str(window.id), "-notype", "WM_CLASS")
        self.desktop.press("Return", window)
        self.assertEqual(wait_exit(process), 0)
        return icons, wm_class, process.stderr.read()

    def test_installed_the_window_carries_the_icon_at_each_size_it_is_drawn(self):
        icons, wm_class, stderr = self.run_dialog(installed=True)
        # GTK gives every size the theme has; the scalable drawing, at 48 pixels.
        self.assertEqual({image.width for image in icons}, set(HICOLOR_SIZES))
        for image in icons:
            with self.subTest(size=image.width):
                self.assertLessEqual(distance(image, image.width), TOLERANCE)
        max(icons, key=lambda image: image.width).save(artifact("window-icon.png"))
        self.assertEqual(wm_class, f'WM_CLASS = "{APP_ID}", "{APP_ID.capitalize()}"\n')
        self.assertEqual(stderr, b"")

    def test_not_installed_the_window_has_no_icon_and_nothing_is_said(self):
        icons, wm_class, stderr = self.run_dialog(installed=False)
        self.assertEqual(icons, [])
        self.assertEqual(wm_class, f'WM_CLASS = "{APP_ID}", "{APP_ID.capitalize()}"\n')
        self.assertEqual(stderr, b"")


if __name__ == "__main__":
    unittest.main()
