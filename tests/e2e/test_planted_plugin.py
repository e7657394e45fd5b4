"""A Qt box plugin planted where another user could have put it never runs:
vesk7 takes a plugin from its installed folder or from beside the program
(the build folder) only where the file and the folders above it are root's
or the user's own and no one else may write them. A copy of vesk7, or an
install tree, with a plugin of the test's own (fixtures/planted_plugin.c)
that leaves a mark when it runs, on an X server of the test's own with the
desktop named KDE: where it may run, it does (so the test sees it); where
it must not, the GTK 3 box shows instead, and nothing is said."""
import contextlib
import glob
import grp
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import (BANNER, DIES_WITH_TEST, NOBODY, REAL_ROOT, VESK7, installed_prefix,
                     kept_output, send_close_request, visible_windows, wait_for, xvfb)
from seen_box import toolkit_of

PLANTED = os.environ["PLANTED_PLUGIN"]
PLUGIN_NAMES = ("vesk7-qt5.so", "vesk7-qt6.so")


def plant(folder, mode=0o644, owner=None):
    """The planted plugin under both Qt majors' names in `folder`."""
    for name in PLUGIN_NAMES:
        path = os.path.join(folder, name)
        shutil.copy(PLANTED, path)
        os.chmod(path, mode)
        if owner is not None:
            os.chown(path, owner, owner)


def shared_group():
    """A group of Debian's that others belong to, not a user's own: users."""
    return grp.getgrnam("users").gr_gid


def beside(root, folder_mode=0o755, group=None, **planted):
    """A copy of vesk7 in a folder of `folder_mode` and `group` (where
    given), the plugin beside it."""
    folder = os.path.join(root, "downloads")
    os.mkdir(folder)
    program = shutil.copy(VESK7, folder)
    plant(folder, **planted)
    os.chmod(folder, folder_mode)
    if group is not None:
        os.chown(folder, -1, group)
    return program


def linked_from_a_shared_folder(root):
    """A copy of vesk7 in a folder of the user's own; beside it, links to
    the plugin in a folder anyone may write."""
    shared = os.path.join(root, "shared")
    os.mkdir(shared)
    plant(shared)
    os.chmod(shared, 0o777)
    folder = os.path.join(root, "own")
    os.mkdir(folder)
    for name in PLUGIN_NAMES:
        os.symlink(os.path.join(shared, name), os.path.join(folder, name))
    return shutil.copy(VESK7, folder)


@contextlib.contextmanager
def installed(plugin_folder_mode=0o755, prefix_mode=0o755, group=None):
    """vesk7 installed in a private prefix, its plugins swapped for the
    planted one; the modes of the plugins' folder and of the prefix, and the
    folder's group where given."""
    with installed_prefix() as prefix:
        folders = {os.path.dirname(path)
                   for path in glob.glob(os.path.join(prefix, "**", "vesk7-qt*.so"), recursive=True)}
        assert len(folders) == 1, f"the plugins' folder under {prefix}: {folders}"
        folder = folders.pop()
        for path in glob.glob(os.path.join(folder, "vesk7-qt*.so")):
            os.remove(path)
        plant(folder)
        os.chmod(folder, plugin_folder_mode)
        if group is not None:
            os.chown(folder, -1, group)
        os.chmod(prefix, prefix_mode)
        yield os.path.join(prefix, "games", "vesk7")


# (case, how the program and its plugin are laid out, whether the plugin runs).
CASES = (
    ("beside the program, in a folder of the user's own", beside, True),
    ("beside the program, in a folder anyone may write", lambda root: beside(root, 0o777), False),
    ("beside the program, in a sticky folder anyone may write (as /tmp)",
     lambda root: beside(root, 0o1777), False),
    # Debian gives each user a group of their own and a umask of 002.
    ("beside the program, in a folder its owner's own group may write",
     lambda root: beside(root, 0o775), True),
    ("beside the program, in a folder a shared group may write",
     lambda root: beside(root, 0o775, group=shared_group()), False),
    ("beside the program, the plugin writable by anyone", lambda root: beside(root, mode=0o666),
     False),
    ("beside the program, the plugin another user's",
     lambda root: beside(root, owner=NOBODY), False),
    ("beside the program, linked from a folder anyone may write", linked_from_a_shared_folder,
     False),
    ("installed, as the package installs it", lambda root: installed(), True),
    ("installed, the plugins' folder writable by its owner's own group",
     lambda root: installed(plugin_folder_mode=0o775), True),
    ("installed, the plugins' folder writable by a shared group",
     lambda root: installed(plugin_folder_mode=0o775, group=shared_group()), False),
    ("installed, under a folder anyone may write (not sticky)",
     lambda root: installed(prefix_mode=0o777), False),
)


class PlantedPlugin(unittest.TestCase):
    def run_vesk7(self, program, display, mark):
        """Runs `program` with the desktop named KDE until it ends by itself
        or its box is up, then closes the box. Returns who drew a box (None
        for no box) and how the run ended."""
        env = dict(os.environ, DISPLAY=display, XDG_CURRENT_DESKTOP="KDE",
                   VESK7_PLANTED_MARK=mark)
        process = subprocess.Popen([*DIES_WITH_TEST, program], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        with process:
            try:
                window = wait_for(lambda: process.poll() is not None
                                  or next(iter(visible_windows(display, "Success", process.pid)),
                                          None), 30, "vesk7 to end or show its box")
                drawn_by = None
                if window is not True:
                    drawn_by = toolkit_of(process.pid)
                    send_close_request(display, window)
                stdout, stderr = process.communicate(timeout=30)
            finally:
                process.kill()
        return drawn_by, process.returncode, stdout, stderr

    def test_a_plugin_runs_only_where_no_other_user_could_have_put_it(self):
        display = self.enterContext(xvfb())
        for case, layout, runs in CASES:
            with self.subTest(case), contextlib.ExitStack() as stack:
                if ("another user's" in case or "shared group" in case) and not REAL_ROOT:
                    self.skipTest("only the machine's root can give a file to another user "
                                  "or group")
                root = stack.enter_context(tempfile.TemporaryDirectory())
                os.chmod(root, 0o755)
                program = layout(root)
                if not isinstance(program, str):
                    program = stack.enter_context(program)
                mark = os.path.join(stack.enter_context(tempfile.TemporaryDirectory()), "ran")
                drawn_by, status, stdout, stderr = self.run_vesk7(program, display, mark)
                self.assertEqual(os.path.exists(mark), runs,
                                 "the planted plugin ran" if not runs else "it did not run")
                self.assertEqual(drawn_by, None if runs else "GTK 3")
                if (status, stdout, stderr) != (0, BANNER, b""):
                    self.fail(f"status {status}; " + kept_output(
                        "planted-plugin-" + "".join(c if c.isalnum() else "-" for c in case),
                        stdout, stderr))


if __name__ == "__main__":
    unittest.main()
