"""The dialog on a desktop, the same cases on every one: the desktop is the
module named on the command line (mutter, openbox, fluxbox, xfce, mate,
cinnamon, lxqt, gnome_shell; see desktop.py), and test_kwin.py runs these
cases under KWin too. vesk7 is started by a Return typed into the desktop's
terminal, as a person starts it; the box must take the focus, read "Success"
in its title bar (the desktop's own, where the desktop draws title bars) and
"U R WINNER" and OK inside, lie in the middle of the work area, frame and
all, and end the run with status 0, the whole banner and nothing on stderr
at Return, at Escape and at its close button where the desktop draws one
(the close gesture on GNOME), giving the terminal its focus back. Where the
desktop's module sets its dark style as the desktop does (Xfce's xfconf,
MATE's and Cinnamon's GSettings, LXQt's lxqt.conf), the box must be dark,
then light once it is turned. On GNOME the box is GNOME's own (libadwaita's
message dialog, where libadwaita is 1.5 or later), as the accessibility tree
tells; on KDE Plasma and LXQt the desktop's own (Qt's, through the desktop's
platform theme), as the libraries the box's process has mapped tell, since
Qt's programs are on the accessibility bus only while a screen reader runs;
elsewhere GTK 3's, as the accessibility tree tells."""
import importlib
import sys
import unittest

from desktop import Terminal
from harness import BANNER, artifact, reads_as, wait_for
from portal import DARK_BELOW, luminance
from seen_box import (gnomes_own_box, image_formats, qt_desktops_own_box, seen_box, toolkit_of,
                      without_button_icon)


class DesktopCases:
    """Mixed into a TestCase whose start_desktop() is a desktop's session()."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = cls.enterClassContext(cls.start_desktop())
        cls.terminal = cls.enterClassContext(Terminal(cls.desktop))

    def end_box(self, dismiss):
        """Dismisses the box; checks that the run ended well and that the
        terminal has the focus back."""
        status, out = self.terminal.end_box(dismiss)
        self.assertEqual(status, "0")
        # The status is written once the pipe through tee has ended.
        self.assertEqual(out, BANNER * self.terminal.runs)
        self.assertEqual(self.terminal.read("ERRORS"), b"")

    def test_the_box_reads_success_and_lies_in_the_middle_of_the_screen(self):
        box = self.terminal.start_box()
        shot = artifact(f"{self.desktop.name}-box.png")

        def reads_back():
            read = self.desktop.read_box(self.desktop.now(box), shot)
            inside = (without_button_icon(read[1]) if qt_desktops_own_box(self.desktop.env)
                      else read[1])
            if not (reads_as(read[0], ["Success"]) and reads_as(inside, ["U R WINNER", "OK"])):
                raise AssertionError(f"read back from {shot}: {read}")
            return True

        try:
            # The box may have the focus before the desktop has painted it.
            wait_for(reads_back, 10, "the title, the text and the button read back", 0.2)
            self.desktop.screenshot(artifact(f"{self.desktop.name}-desktop.png"))
            box = self.desktop.now(box)
        finally:
            self.end_box(lambda: self.desktop.press("Return"))
        self.assertEqual(self.desktop.title_bar(box) is not None, self.desktop.draws_title_bars,
                         f"whose title bar: box {box.frame} around {box.client}")
        # The frame, the window manager's title bar included, in the middle
        # of the work area (the screen beside the desktop's panels): within
        # 2 px, what rounding leaves. (GNOME Shell tells no window's place:
        # there the picture shows it.)
        for axis, off in self.desktop.from_centre(box).items():
            with self.subTest(axis=axis):
                self.assertLessEqual(abs(off), 2, f"box {box.frame} around {box.client} in a "
                                     f"work area of {self.desktop.work_area()}")

    def test_the_box_is_the_desktops_own_on_gnome_kde_and_lxqt_and_gtk_3_elsewhere(self):
        box = self.terminal.start_box()
        try:
            qt_desktop = qt_desktops_own_box(self.desktop.env)
            if qt_desktop:
                self.assertRegex(toolkit_of(box.pid), f"^Qt [56] with {qt_desktop}'s theme$")
                # Of the image formats installed, only the one its icons need.
                self.assertLessEqual(set(image_formats(box.pid)), {"libqsvg.so"})
                return
            seen = seen_box(self.desktop.env)
        finally:
            self.end_box(lambda: self.desktop.press("Return"))
        toolkit, version = seen["toolkit"]
        if gnomes_own_box(self.desktop.env):
            # The heading and the body, and the one response.
            self.assertEqual((toolkit, version.split(".")[0]), ("GTK", "4"), seen)
            self.assertEqual((seen["labels"], seen["buttons"]), (["Success", "U R WINNER"], ["OK"]),
                             seen)
            self.assertEqual(seen["role"], "dialog", seen)
        else:
            self.assertEqual((toolkit.lower(), version.split(".")[0]), ("gtk", "3"), seen)
            # Its caption shows as a label too where GTK draws its title bar.
            labels = [label for label in seen["labels"] if label != "Success"]
            self.assertEqual((labels, seen["buttons"]), (["U R WINNER"], ["OK"]), seen)

    def test_each_way_of_dismissing_ends_the_run_and_gives_the_focus_back(self):
        ways = {"Return": lambda box: self.desktop.press("Return"),
                "Escape": lambda box: self.desktop.press("Escape")}
        # Space on GTK 3's: e2e.dialog.
        if gnomes_own_box(self.desktop.env) or qt_desktops_own_box(self.desktop.env):
            ways["Space"] = lambda box: self.desktop.press("space")
        if self.desktop.closes:
            ways["close button"] = self.desktop.close
        for name, dismiss in ways.items():
            with self.subTest(name):
                box = self.terminal.start_box()
                self.end_box(lambda: dismiss(box))


class DarkStyleCases:
    """Mixed in where the desktop's module can set its own dark style as the
    desktop's settings do it (set_dark_style(env, dark))."""

    def test_the_box_takes_the_desktops_dark_style_and_turns_with_it(self):
        self.set_dark_style(self.desktop.env, True)
        try:
            box = self.terminal.start_box()
            try:
                for dark in (True, False):
                    path = artifact(f"{self.desktop.name}-{'dark' if dark else 'light'}.png")

                    def shows_it():
                        self.desktop.screenshot(path, self.desktop.now(box))
                        return (luminance(path) < DARK_BELOW) == dark

                    wait_for(shows_it, 10, f"a {'dark' if dark else 'light'} box, as {path}", 0.2)
                    if dark:  # and turned light again while it is open
                        self.set_dark_style(self.desktop.env, False)
            finally:
                self.end_box(lambda: self.desktop.press("Return"))
        finally:
            self.set_dark_style(self.desktop.env, False)


if __name__ == "__main__":
    desktop = importlib.import_module(sys.argv.pop(1))
    cases = (DesktopCases, DarkStyleCases) if hasattr(desktop, "set_dark_style") else (DesktopCases,)

    class OnTheDesktop(*cases, unittest.TestCase):
        start_desktop = staticmethod(desktop.session)
        set_dark_style = staticmethod(getattr(desktop, "set_dark_style", None))

    unittest.main()
