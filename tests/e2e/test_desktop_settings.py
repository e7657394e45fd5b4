"""The box follows the user's desktop settings as any GTK program does: high
contrast, a scale of 2 and a right-to-left language, each set the way a user
sets it on a bare X server, and a larger text size on Wayland, where GTK reads
the desktop's own setting; on GNOME, GNOME's own box follows the text size
and a right-to-left language from libadwaita's style manager. Each is measured against the box with no setting:
its size, its pixels, and its button as the accessibility tree reads it. Runs
inside its own D-Bus session, for the accessibility bus."""
import collections
import os
import subprocess
import tempfile
import unittest

from PIL import Image

import pyatspi

import bare_x
import wayland
from accessibility import accessible_tree, boxes_of, contents
from harness import DIES_WITH_TEST, VESK7, artifact, wait_exit
from locales import make_locale
from seen_box import gnomes_own_box

# GTK's own words for OK in Hebrew, from its translations.
HEBREW_OK = "\u05d0\u05d9\u05e9\u05d5\u05e8"

# What a test sees of one box: its size and screenshot, its buttons and how
# tall its text is drawn.
Box = collections.namedtuple("Box", "size path buttons text_height")


def background(png):
    """The luminance, 0 to 255, of the colour most of the picture has."""
    with Image.open(png) as picture:
        histogram = picture.convert("L").histogram()
    return histogram.index(max(histogram))


class DesktopSettings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        folder = tempfile.TemporaryDirectory()
        cls.addClassCleanup(folder.cleanup)
        cls.folder = folder.name
        cls.locales = os.path.join(folder.name, "locales")
        os.mkdir(cls.locales)
        cls.hebrew = make_locale(cls.locales, "he_IL", "UTF-8")

    def config_home(self, name, settings_ini=None, gsettings=()):
        """A configuration folder of its own: GTK's settings file, as set on a
        bare X server, and the desktop's settings, as GTK reads them on Wayland."""
        home = os.path.join(self.folder, name)
        os.makedirs(os.path.join(home, "gtk-3.0"))
        if settings_ini:
            with open(os.path.join(home, "gtk-3.0", "settings.ini"), "w") as f:
                f.write("[Settings]\n" + "".join(f"{key}={value}\n"
                                                 for key, value in settings_ini.items()))
        env = {"XDG_CONFIG_HOME": home, "GSETTINGS_BACKEND": "keyfile"}
        for key, value in gsettings:
            subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", key, value],
                           env=dict(os.environ, **env), check=True)
        return env

    def box_on(self, desktop, name, env):
        """The box on the desktop, with `env` added: its screenshot, and what
        the accessibility tree reads of it."""
        def show(process):
            window = desktop.find("Success", pid=process.pid, focused=desktop.focuses_new_windows)
            read = self.read_back(process)
            path = desktop.screenshot(artifact(f"settings-{desktop.name}-{name}.png"), window)
            desktop.press("Return", window)
            return path, read

        return self.run_box(dict(desktop.env, **env), show)

    def read_back(self, process):
        """The box's buttons, and how tall its text is drawn, as the
        accessibility tree tells. Read once the toolkit has registered the
        box, so drawn as well."""
        boxes = boxes_of(process.pid, timeout=30)
        self.assertEqual([box.name for box in boxes], ["Success"])
        text = next(node for node in accessible_tree(boxes[0])
                    if node.getRole() == pyatspi.ROLE_LABEL and node.name == "U R WINNER")
        return contents(boxes[0])[1], text.queryComponent().getExtents(pyatspi.WINDOW_COORDS).height

    def run_box(self, env, show):
        """Runs vesk7 with `env` and lets `show` meet its box; checks that the
        run ended well and returns what was seen of the box."""
        process = subprocess.Popen([*DIES_WITH_TEST, VESK7], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        with process:
            try:
                path, (buttons, text_height) = show(process)
                self.assertEqual(wait_exit(process), 0)
            finally:
                process.kill()
            self.assertEqual(process.stderr.read(), b"")
        with Image.open(path) as picture:
            return Box(picture.size, path, buttons, text_height)

    def test_on_a_bare_x_server(self):
        with bare_x.session() as desktop:
            plain = self.box_on(desktop, "none", {})
            self.assertEqual(plain.buttons, ["OK"])
            width, height = plain.size
            cases = {
                # The high-contrast theme's white ground, where the default's is grey.
                "high contrast": (
                    self.config_home("contrast", {"gtk-theme-name": "HighContrast"}),
                    lambda size, path: self.assertEqual(
                        (background(plain.path) < 250, background(path) >= 252), (True, True)),
                    ["OK"]),
                "scale 2": (
                    {"GDK_SCALE": "2"},
                    lambda size, path: self.assertEqual(size, (2 * width, 2 * height)),
                    ["OK"]),
                "right to left": (
                    {"LANG": self.hebrew, "LC_ALL": self.hebrew, "LOCPATH": self.locales},
                    lambda size, path: None,
                    [HEBREW_OK]),
            }
            for name, (env, looks_right, expected_buttons) in cases.items():
                with self.subTest(name):
                    box = self.box_on(desktop, name.replace(" ", "-"), env)
                    looks_right(box.size, box.path)
                    self.assertEqual(box.buttons, expected_buttons)

    def test_on_wayland_the_text_scaling_factor(self):
        with wayland.session() as desktop:
            plain = self.box_on(desktop, "none", self.config_home("sway-plain"))
            larger = self.box_on(desktop, "text-1.5", self.config_home(
                "sway-text", gsettings=[("text-scaling-factor", "1.5")]))
            self.assertAlmostEqual(larger.text_height / plain.text_height, 1.5, delta=0.2)
            self.assertEqual(larger.buttons, ["OK"])

    def test_on_gnome_from_libadwaitas_style_manager(self):
        """GNOME's own box, named GNOME on Wayland with no portal running:
        libadwaita reads GNOME's settings itself."""
        gnome = {"XDG_CURRENT_DESKTOP": "GNOME"}
        if not gnomes_own_box(dict(os.environ, **gnome)):
            self.skipTest("no libadwaita 1.5 or later here: the GTK 3 box's cases above hold")
        with wayland.session() as desktop:
            plain = self.box_on(desktop, "gnome-none", dict(gnome, **self.config_home("gnome")))
            self.assertEqual(plain.buttons, ["OK"])
            cases = {
                "text 1.5": (
                    dict(gnome, **self.config_home(
                        "gnome-text", gsettings=[("text-scaling-factor", "1.5")])),
                    lambda box: self.assertAlmostEqual(box.text_height / plain.text_height, 1.5,
                                                       delta=0.2),
                    ["OK"]),
                "right to left": (
                    dict(gnome, LANG=self.hebrew, LC_ALL=self.hebrew, LOCPATH=self.locales),
                    lambda box: None, [HEBREW_OK]),
            }
            for name, (env, looks_right, expected_buttons) in cases.items():
                with self.subTest(name):
                    box = self.box_on(desktop, "gnome-" + name.replace(" ", "-"), env)
                    looks_right(box)
                    self.assertEqual(box.buttons, expected_buttons)


if __name__ == "__main__":
    unittest.main()
