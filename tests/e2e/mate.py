"""MATE's window manager, marco, with mate-settings-daemon, which hands the
style set in MATE's GSettings (org.mate.interface) to GTK; on a private
Xvfb with a session bus of its own, the settings in a file of the session's
own. marco draws the frame and its title bar, but no buttons in the title
bar of a modal dialog: Alt+F4 closes it there."""
import contextlib
import os
import subprocess

from x11 import KONSOLE, X11Desktop, window_manager


class Mate(X11Desktop):
    name = "mate"
    terminal = KONSOLE
    title_buttons = (0, 0)

    def close(self, window):
        self.press("alt+F4")


def set_dark_style(env, dark):
    """As MATE's Appearance settings set it."""
    subprocess.run(["gsettings", "set", "org.mate.interface", "gtk-theme",
                    "Adwaita-dark" if dark else "Adwaita"], env=env, check=True, timeout=30)


# Debian 12 has the daemon on PATH; Debian 13 moved it to libexec.
SETTINGS_DAEMONS = ("/usr/bin/mate-settings-daemon", "/usr/libexec/mate-settings-daemon")


@contextlib.contextmanager
def session():
    daemon = next((path for path in SETTINGS_DAEMONS if os.path.exists(path)), SETTINGS_DAEMONS[0])
    with window_manager(["marco", "--sm-disable"], "marco", settings_daemon=[daemon],
                        XDG_CURRENT_DESKTOP="MATE", GSETTINGS_BACKEND="keyfile") as env:
        yield Mate(env)
