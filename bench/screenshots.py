"""Screenshots of boxes under a private headless GNOME Shell, started by the
tests' own driver, with the settings portal's style light and then dark: each
box started as a GNOME session starts a program (XDG_CURRENT_DESKTOP=GNOME),
shot with its title bar once it has the focus, read back by OCR, and ended by
Return. Run inside tests/isolated, as the GNOME tests run.
Usage: screenshots.py OUT_DIR PREFIX NAME=COMMAND...
  e.g. screenshots.py shots gnome43 vesk7-before=build/bench/vesk7/vesk7 \\
           'zenity=zenity --info --title Success --text "U R WINNER"'
saves OUT_DIR/PREFIX-light-NAME.png and OUT_DIR/PREFIX-dark-NAME.png."""
import os
import shlex
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import gnome_shell  # noqa: E402  the tests' own driver
from gi.repository import GLib  # noqa: E402
from boxes import end_by_return  # noqa: E402
from harness import stop, wait_for  # noqa: E402
from portal import PORTAL, PORTAL_PATH  # noqa: E402

STYLES = {"light": ("default", "uint32 0"), "dark": ("prefer-dark", "uint32 1")}


def bus_call(shell, method, signature, args):
    return shell.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      method, GLib.Variant(signature, args))


def serve_style(shell, scheme, folder):
    """The settings portal, when the bus starts it, acts for GNOME and reads
    `scheme` from a settings file in `folder`. The driver's connection holds
    the GTK back end's name, which lets it read the shell's windows: it takes
    the GNOME back end's name instead, which the shell trusts alike and no
    installed portal uses here, so that the real GTK back end can start."""
    bus_call(shell, "RequestName", "(su)", ("org.freedesktop.impl.portal.desktop.gnome", 4))
    bus_call(shell, "ReleaseName", "(s)", ("org.freedesktop.impl.portal.desktop.gtk",))
    settings = os.path.join(folder, "glib-2.0", "settings")
    os.makedirs(settings)
    with open(os.path.join(settings, "keyfile"), "w") as f:
        f.write(f"[org/gnome/desktop/interface]\ncolor-scheme='{scheme}'\n")
    for path in (folder, os.path.dirname(settings), settings):
        os.chmod(path, 0o755)  # the shell's user, nobody as root, reads it
    # The GTK back end is a GTK program on the shell's display.
    bus_call(shell, "UpdateActivationEnvironment", "(a{ss})", (
        {"XDG_CURRENT_DESKTOP": "GNOME", "GSETTINGS_BACKEND": "keyfile",
         "XDG_CONFIG_HOME": folder, "WAYLAND_DISPLAY": gnome_shell.DISPLAY_NAME},))


def as_shell_user(shell, root):
    """The command prefix and environment of a program of the session's user:
    the portal, run as the shell's user, answers no other user's programs."""
    env = dict(shell.env, XDG_CURRENT_DESKTOP="GNOME")
    env.update(gnome_shell._private_folders(os.path.join(root, "user"), gnome_shell.SHELL_UID))
    return gnome_shell.SHELL_USER, env


def portal_says(user, env, answer):
    """Whether the settings portal, asked by the session's user, reports `answer`."""
    said = subprocess.run([*user, "gdbus", "call", "--session", "-d", PORTAL, "-o", PORTAL_PATH,
                           "-m", "org.freedesktop.portal.Settings.Read",
                           "org.freedesktop.appearance", "color-scheme"],
                          env=env, capture_output=True, text=True, timeout=30)
    said.check_returncode()
    return answer in said.stdout


def shoot(shell, user, env, command, path):
    """Starts the box, shoots it once it has the focus, and ends it by Return."""
    box = subprocess.Popen([*user, *command], env=env, stdout=subprocess.DEVNULL)
    try:
        window = shell.find("Success", focused=True, timeout=60)
        time.sleep(1.5)  # the shell's opening animation
        title, rest = shell.read_box(window, path)
        print(f"{os.path.basename(path)}: {' / '.join(title + rest)}", flush=True)
    except BaseException:
        stop(box)
        raise
    end_by_return(shell, box, command)


def main():
    out, prefix = sys.argv[1], sys.argv[2]
    boxes = dict(arg.split("=", 1) for arg in sys.argv[3:])
    os.makedirs(out, exist_ok=True)
    for style, (scheme, answer) in STYLES.items():
        with gnome_shell.session() as shell, tempfile.TemporaryDirectory() as root:
            os.chmod(root, 0o755)
            serve_style(shell, scheme, os.path.join(root, "settings"))
            user, env = as_shell_user(shell, root)
            wait_for(lambda: portal_says(user, env, answer), 60, f"the portal to say {scheme}", 0.2)
            for name, command in boxes.items():
                shoot(shell, user, env, shlex.split(command),
                      os.path.join(out, f"{prefix}-{style}-{name}.png"))


main()
