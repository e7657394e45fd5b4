"""The GTK dialog under KDE Plasma's KWin, on the session type given
(`wayland` or `x11`), started from Konsole inside the session as a person
starts it: what KWin makes of the box (caption, class, desktop entry, icon,
focus, place, title bar), asserted in one table per KWin version, and each
way of ending it."""
import contextlib
import os
import re
import subprocess
import sys
import tempfile
import unittest

from harness import artifact, as_of, wait_for
from kwin import colour_scheme, kwin_session
from mutter import managed_window, title_bar
from orca import SAID, major_version, screen_reader, words_for_the_box
from portal import DARK_BELOW, luminance, read_color_scheme, start_portal

SESSION = sys.argv.pop(1) if len(sys.argv) > 1 else "wayland"
APP_ID = os.environ["VESK7_APP_ID"]
# Konsole's class: its desktop entry's name on Wayland, its X11 class on X11.
KONSOLE = {"wayland": "org.kde.konsole", "x11": "konsole"}[SESSION]

# What KWin shows of the box, by session and KWin version (see as_of). On
# Wayland, GTK draws the dialog's decoration itself under KWin 5.27 (Debian 12)
# and 6.3 (Debian 13) alike, the caption inside the box and no close button;
# KWin takes the icon its desktop entry names. On X11 (Debian 12) KWin draws
# Breeze's title bar with the window's own icon, at the sizes vesk7 sets, the
# caption, and minimise and close buttons; there GTK places the box itself,
# centred for its size before the title bar is added, so that it lies half a
# title bar low.
EXPECTED = {
    "wayland": {
        (5, 27): {"caption": "Success", "class": APP_ID, "desktop entry": APP_ID,
                  "icon": APP_ID, "active": True, "from centre": (0, 0), "title bar": "GTK's"},
    },
    "x11": {
        (5, 27): {"caption": "Success", "class": APP_ID, "desktop entry": "",
                  "icon": "16, 32, 48, 64, 128", "active": True, "from centre": (0, 14),
                  "title bar": "KWin's"},
    },
}


def icon(description):
    """The icon KWin holds, from its printed form: its theme name where it has
    one, else the sizes it has; None where it has none."""
    if "QIcon(null)" in description:
        return None
    name = re.search(r'QIcon\("([^"]+)"', description)
    if name:
        return name.group(1)
    return ", ".join(re.findall(r"QSize\((\d+), \d+\)", description))


def box_luminance(png, frame):
    """The mean luminance of the box's frame in a screenshot of the screen."""
    with tempfile.NamedTemporaryFile(suffix=".png") as box:
        subprocess.run(["convert", png, "-crop",
                        f"{frame['width']}x{frame['height']}+{frame['x']}+{frame['y']}",
                        "+repage", box.name], check=True)
        return luminance(box.name)


def _lines(path):
    with contextlib.suppress(FileNotFoundError), open(path) as f:
        return f.read().splitlines()
    return []


class UnderKWin(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.kwin = cls.enterClassContext(kwin_session(SESSION))
        cls.version = cls.kwin.version()
        home = cls.kwin.env["HOME"]
        cls.statuses, cls.errors = os.path.join(home, "statuses"), os.path.join(home, "errors")
        # Each Return typed into Konsole runs vesk7 from its shell.
        script = f'while read _; do "$VESK7" 2>>{cls.errors}; echo $? >>{cls.statuses}; done'
        konsole = subprocess.Popen(["konsole", "--separate", "-e", "sh", "-c", script],
                                   env=dict(cls.kwin.env, VESK7=os.environ["VESK7"]),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        cls.addClassCleanup(konsole.wait)
        cls.addClassCleanup(konsole.kill)
        cls.runs = 0
        cls.wait_for_active(KONSOLE, "Konsole")

    @classmethod
    def wait_for_active(cls, resource_class, what):
        """KWin's view of the active window, once it is of this class."""
        def active():
            window = cls.kwin.active()
            return window if window and window["resourceClass"] == resource_class else None

        return wait_for(active, 30, f"{what} to be active", 0.1)

    def start_box(self):
        """vesk7 started by a Return typed into Konsole; KWin's view of the box
        once it is active."""
        self.kwin.press("Return")
        type(self).runs += 1
        return self.wait_for_active(APP_ID, "the box")

    def end_box(self, dismiss):
        """Dismisses the box; the run's exit status, once Konsole is active again."""
        dismiss()
        wait_for(lambda: len(_lines(self.statuses)) >= self.runs, 10, "vesk7 to end")
        self.wait_for_active(KONSOLE, "Konsole again")
        self.assertNotIn("Success", [w["caption"] for w in self.kwin.windows()["windows"]])
        return _lines(self.statuses)[self.runs - 1]

    def title_bar(self, box):
        """Who draws the box's title bar, and where KWin's is."""
        if SESSION == "x11":
            # KWin sets the frame's extents on the window as it manages it.
            bar = title_bar(self.kwin.display, managed_window(self.kwin.display, "Success"))
            return ("KWin's", bar) if bar else ("GTK's", None)
        frame, client = box["frame"], box["client"]
        if frame["height"] <= client["height"]:
            return "GTK's", None  # the window's shadows lie outside the frame
        return "KWin's", dict(frame, height=client["y"] - frame["y"])

    def test_the_box_as_kwin_shows_it_and_each_way_of_ending_it(self):
        box = self.start_box()
        screen = self.kwin.windows()["screen"]
        frame = box["frame"]
        # How far the box's middle lies from the screen's, to the whole pixel.
        from_centre = (int((2 * frame["x"] + frame["width"] - screen["width"]) / 2),
                       int((2 * frame["y"] + frame["height"] - screen["height"]) / 2))
        drawn_by, bar = self.title_bar(box)
        seen = {"caption": box["caption"], "class": box["resourceClass"],
                "desktop entry": box["desktopFileName"], "icon": icon(box["icon"]),
                "active": box["active"], "from centre": from_centre,
                "title bar": drawn_by}
        shot = artifact(f"kwin-{SESSION}-{self.version[0]}.png")
        self.kwin.screenshot(shot)
        print(f"\nKWin {'.'.join(map(str, self.version))} on {SESSION}: {seen}; "
              f"frame {frame}, screen {screen}; screenshot {shot}", flush=True)
        self.assertEqual(seen, as_of(self.version, EXPECTED[SESSION]))

        ways = {"Return": lambda: self.kwin.press("Return"),
                "Escape": lambda: self.kwin.press("Escape")}
        if bar:
            # Breeze's close button, a square as high as the bar, at its right end.
            ways["close button"] = lambda: self.kwin.click(
                bar["x"] + bar["width"] - bar["height"] // 2 - 2, bar["y"] + bar["height"] // 2)
        for run, (name, dismiss) in enumerate(ways.items()):
            with self.subTest(name):
                if run:
                    self.start_box()
                self.assertEqual(self.end_box(dismiss), "0")
        self.assertEqual(_lines(self.errors), [])


class ColourScheme(unittest.TestCase):
    """The box in the colours of the user's scheme, as KDE's settings portal
    reports it: Breeze, Plasma's default, light; Breeze Dark dark."""

    SCHEMES = {"Breeze": {"settings": {}, "portal says": "uint32 2", "dark": False},
               "BreezeDark": {"settings": colour_scheme("BreezeDark"), "portal says": "uint32 1",
                              "dark": True}}

    def test_the_box_takes_the_scheme_the_user_picked(self):
        for name, scheme in self.SCHEMES.items():
            with self.subTest(name), contextlib.ExitStack() as case:
                kwin = case.enter_context(kwin_session(SESSION, scheme["settings"]))
                start_portal(kwin.env)  # KDE's back end, chosen for XDG_CURRENT_DESKTOP=KDE
                self.assertIn(scheme["portal says"], read_color_scheme(kwin.env))
                process = subprocess.Popen([os.environ["VESK7"]], stdin=subprocess.DEVNULL,
                                           stdout=subprocess.DEVNULL, env=kwin.env)
                case.callback(process.wait)
                case.callback(process.kill)
                frame = wait_for(lambda: next((w["frame"] for w in kwin.windows()["windows"]
                                               if w["resourceClass"] == APP_ID and w["active"]),
                                              None), 30, "the box to be active")
                shot = artifact(f"kwin-{SESSION}-{kwin.version()[0]}-{name}.png")

                def shows_it():
                    kwin.screenshot(shot)
                    return (box_luminance(shot, frame) < DARK_BELOW) == scheme["dark"]

                wait_for(shows_it, 10, f"the box {'dark' if scheme['dark'] else 'light'}", 0.2)
                kwin.press("Return")
                self.assertEqual(process.wait(10), 0)


class ScreenReaderUnderKWin(unittest.TestCase):
    """Orca reads the box as it opens, as it does under mutter."""

    def test_orca_says_the_title_the_text_and_the_button_in_order(self):
        kwin = self.enterContext(kwin_session(SESSION))
        # Orca 43 will not start without an X display named, as a Plasma
        # session names its Xwayland; the box itself stays on Wayland.
        speech = self.enterContext(screen_reader(dict(kwin.env, DISPLAY=kwin.display)))
        def start():
            process = subprocess.Popen([os.environ["VESK7"]], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, env=kwin.env)
            self.addCleanup(process.wait)
            self.addCleanup(process.kill)
            return process

        process, said = words_for_the_box(speech, start)
        self.assertEqual(said, as_of(major_version(), SAID), f"Orca said {said}")
        kwin.press("Return")
        self.assertEqual(process.wait(10), 0)


if __name__ == "__main__":
    unittest.main()
