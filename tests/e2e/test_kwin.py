"""KDE's own box (Qt's message box through KDE's platform theme) under KDE
Plasma's KWin, on the session type given (`wayland` or `x11`): the cases
every desktop runs (see test_desktop.py), vesk7 started from Konsole; what
KWin makes of the box (caption, class, desktop entry, icon, focus, place,
title bar) and which toolkit drew it, asserted in one table per KWin
version; the box in the user's colour scheme; and what Orca says of it."""
import contextlib
import os
import subprocess
import sys
import tempfile
import unittest

import kwin
from harness import artifact, as_of, crop, wait_for
from orca import SAID, major_version, screen_reader, words_for_the_box
from portal import DARK_BELOW, luminance, read_color_scheme, start_portal
from seen_box import image_formats, toolkit_of
from test_desktop import DesktopCases

SESSION = sys.argv.pop(1) if len(sys.argv) > 1 else "wayland"
APP_ID = os.environ["VESK7_APP_ID"]

# What KWin shows of the box, by session and KWin version (see as_of): the
# box drawn by Qt through KDE's platform theme, Qt 5 under Plasma 5.27
# (Debian 12), Qt 6 under 6.3 (Debian 13). KWin draws Breeze's title bar,
# with the caption, the icon, and minimise and close buttons, and finds the
# desktop entry by the name Qt sends (the app id on Wayland,
# _KDE_NET_WM_DESKTOP_FILE on X11), and the icon it names. KWin places the
# box, a dialog, in the middle, on X11 too, since the box asks no place.
# Of Qt's image-format plugins (Qt's own GIF, ICO and JPEG readers at least,
# wherever Qt is installed) the box loads the one its icons need, SVG.
EXPECTED = {
    session: {
        version: {"caption": "Success", "class": APP_ID, "desktop entry": APP_ID, "icon": APP_ID,
                  "active": True, "from centre": (0, 0), "title bar": "KWin's",
                  "drawn by": f"Qt {version[0]} with KDE's theme",
                  "image formats": ["libqsvg.so"]}
        for version in ((5, 27), (6, 3))
    } for session in ("wayland", "x11")
}


def box_luminance(png, frame):
    """The mean luminance of the box's frame in a screenshot of the screen."""
    with tempfile.NamedTemporaryFile(suffix=".png") as box:
        crop(png, frame, box.name)
        return luminance(box.name)


class UnderKWin(DesktopCases, unittest.TestCase):
    @staticmethod
    def start_desktop():
        return kwin.session(SESSION)

    def test_the_box_as_kwin_shows_it(self):
        window = self.terminal.start_box()
        report = self.desktop.report()
        box = next(w for w in report["windows"] if w["caption"] == window.title and w["active"])
        screen, frame = report["screen"], box["frame"]
        version = self.desktop.version()
        # How far the box's middle lies from the screen's, to the whole pixel.
        from_centre = (int((2 * frame["x"] + frame["width"] - screen["width"]) / 2),
                       int((2 * frame["y"] + frame["height"] - screen["height"]) / 2))
        seen = {"caption": box["caption"], "class": box["resourceClass"],
                "desktop entry": box["desktopFileName"], "icon": kwin.icon(box["icon"]),
                "active": box["active"], "from centre": from_centre,
                "title bar": "KWin's" if self.desktop.title_bar(window) else "the box's own",
                "drawn by": toolkit_of(box["pid"]), "image formats": image_formats(box["pid"])}
        shot = self.desktop.screenshot(artifact(f"kwin-{SESSION}-{version[0]}.png"))
        print(f"\nKWin {'.'.join(map(str, version))} on {SESSION}: {seen}; "
              f"frame {frame}, screen {screen}; screenshot {shot}", flush=True)
        self.end_box(lambda: self.desktop.press("Return"))
        self.assertEqual(seen, as_of(version, EXPECTED[SESSION]))


class ColourScheme(unittest.TestCase):
    """The box in the colours of the user's scheme, as KDE's settings portal
    reports it: Breeze, Plasma's default, light; Breeze Dark dark."""

    SCHEMES = {"Breeze": {"settings": {}, "portal says": "uint32 2", "dark": False},
               "BreezeDark": {"settings": kwin.colour_scheme("BreezeDark"), "portal says": "uint32 1",
                              "dark": True}}

    def test_the_box_takes_the_scheme_the_user_picked(self):
        for name, scheme in self.SCHEMES.items():
            with self.subTest(name), contextlib.ExitStack() as case:
                desktop = case.enter_context(kwin.session(SESSION, scheme["settings"]))
                start_portal(desktop.env)  # KDE's back end, chosen for XDG_CURRENT_DESKTOP=KDE
                self.assertIn(scheme["portal says"], read_color_scheme(desktop.env))
                process = subprocess.Popen([os.environ["VESK7"]], stdin=subprocess.DEVNULL,
                                           stdout=subprocess.DEVNULL, env=desktop.env)
                case.callback(process.wait)
                case.callback(process.kill)
                frame = desktop.find("Success", focused=True).frame
                shot = artifact(f"kwin-{SESSION}-{desktop.version()[0]}-{name}.png")

                def shows_it():
                    desktop.screenshot(shot)
                    return (box_luminance(shot, frame) < DARK_BELOW) == scheme["dark"]

                wait_for(shows_it, 10, f"the box {'dark' if scheme['dark'] else 'light'}", 0.2)
                desktop.press("Return")
                self.assertEqual(process.wait(10), 0)


class ScreenReaderUnderKWin(unittest.TestCase):
    """Orca reads the box as it opens, as it does under mutter."""

    def test_orca_says_the_title_the_text_and_the_button_in_order(self):
        desktop = self.enterContext(kwin.session(SESSION))
        # Orca 43 will not start without an X display named, as a Plasma
        # session names its Xwayland; the box itself stays on Wayland.
        speech = self.enterContext(screen_reader(dict(desktop.env, DISPLAY=desktop.display)))
        def start():
            # stderr as the terminal a desktop entry opens would show it: Qt's
            # accessibility bridge, busy while a screen reader runs, says nothing there.
            process = subprocess.Popen([os.environ["VESK7"]], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                       env=desktop.env)
            self.addCleanup(process.wait)
            self.addCleanup(process.kill)
            return process

        process, said = words_for_the_box(speech, start)
        print(f"\nOrca {major_version()} under KWin {'.'.join(map(str, desktop.version()))} on "
              f"{SESSION}: {said}", flush=True)
        self.assertEqual(said, as_of(major_version(), SAID), f"Orca said {said}")
        desktop.press("Return")
        self.assertEqual(process.wait(10), 0)
        self.assertEqual(process.stderr.read(), b"")


if __name__ == "__main__":
    unittest.main()
