"""The box in the desktop's style, as the settings portal reports it, on a bare
X server and under sway: dark where the desktop prefers dark, light otherwise,
and turned while it is open when the user turns the style. The portal and its
GTK back end run on a session bus of the test's own."""
import contextlib
import subprocess
import unittest

import bare_x
import wayland
from harness import DIES_WITH_TEST, VESK7, artifact, session_bus, wait_exit, wait_for
from portal import DARK_BELOW, desktop_env, luminance, read_color_scheme, set_color_scheme, start_portal

# gsettings' names, and the portal's number for each.
SCHEMES = {"prefer-dark": 1, "default": 0, "prefer-light": 2}

DESKTOPS = {"bare X": bare_x.session, "sway": wayland.session}


class DarkStyle(unittest.TestCase):
    @contextlib.contextmanager
    def desktop_with_portal(self, make_desktop):
        with make_desktop() as desktop, session_bus(desktop_env(desktop.env)) as env:
            start_portal(env)
            desktop.env = env
            yield desktop

    def use_scheme(self, env, scheme):
        set_color_scheme(env, scheme)
        number = f"uint32 {SCHEMES[scheme]}"
        wait_for(lambda: number in read_color_scheme(env), 30, f"the portal to report {scheme}")

    @contextlib.contextmanager
    def box(self, desktop):
        process = subprocess.Popen([*DIES_WITH_TEST, VESK7], env=desktop.env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        with process:
            try:
                yield process, desktop.find("Success", pid=process.pid,
                                            focused=desktop.focuses_new_windows)
            finally:
                process.kill()

    def wait_for_style(self, desktop, window, dark, name):
        """The box's mean luminance, once it shows the style wanted. A box not
        yet drawn is "not yet"."""
        path = artifact(f"dark-style-{name}.png")

        def shows_it():
            desktop.screenshot(path, window)
            return (luminance(path) < DARK_BELOW) == dark

        wait_for(shows_it, 10, f"a {'dark' if dark else 'light'} box", 0.2)
        return luminance(path)

    def test_the_box_takes_the_style_the_desktop_prefers(self):
        for desktop_name, make_desktop in DESKTOPS.items():
            with self.desktop_with_portal(make_desktop) as desktop:
                for scheme in SCHEMES:
                    with self.subTest(desktop=desktop_name, scheme=scheme):
                        self.use_scheme(desktop.env, scheme)
                        with self.box(desktop) as (process, window):
                            name = f"{desktop_name.replace(' ', '-')}-{scheme}"
                            self.wait_for_style(desktop, window, scheme == "prefer-dark", name)
                            desktop.press("Return", window)
                            self.assertEqual(wait_exit(process), 0)
                            self.assertEqual(process.stderr.read(), b"")

    def test_the_open_box_turns_when_the_user_turns_the_style(self):
        with self.desktop_with_portal(bare_x.session) as desktop:
            self.use_scheme(desktop.env, "default")
            with self.box(desktop) as (process, window):
                self.wait_for_style(desktop, window, False, "before-turning")
                for scheme in ("prefer-dark", "default"):
                    with self.subTest(turned_to=scheme):
                        set_color_scheme(desktop.env, scheme)
                        self.wait_for_style(desktop, window, scheme == "prefer-dark",
                                            f"turned-{scheme}")
                desktop.press("Return", window)
                self.assertEqual(wait_exit(process), 0)
                self.assertEqual(process.stderr.read(), b"")


if __name__ == "__main__":
    unittest.main()
