"""What a user installs: the install tree, the .deb and the win32 ZIP."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest
import zipfile

from harness import BANNER, VESK7, headless_env

BUILD = os.path.dirname(VESK7)
WIN32_BUILD = os.path.dirname(os.environ["VESK7_WIN32"])
INSTALLED_FILES = {"usr/bin/vesk7", "usr/share/applications/vesk7.desktop",
                   "usr/share/man/man6/vesk7.6"}


def tree(root):
    return {os.path.relpath(os.path.join(folder, name), root)
            for folder, _, names in os.walk(root) for name in names}


def cpack(build, generator):
    """Builds the package in a fresh folder; returns its path."""
    out = tempfile.mkdtemp(prefix="vesk7-package-")
    subprocess.run(["cpack", "-G", generator, "--config", os.path.join(build, "CPackConfig.cmake"),
                    "-B", out], check=True, capture_output=True)
    suffix = {"DEB": ".deb", "ZIP": ".zip"}[generator]
    return os.path.join(out, next(name for name in os.listdir(out) if name.endswith(suffix)))


class Install(unittest.TestCase):
    def test_install_tree(self):
        with tempfile.TemporaryDirectory() as root:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", "/usr"], check=True,
                           capture_output=True, env=dict(os.environ, DESTDIR=root))
            self.assertEqual(tree(root), INSTALLED_FILES)
            self.assertTrue(os.stat(os.path.join(root, "usr/bin/vesk7")).st_mode & stat.S_IXOTH)
            desktop = os.path.join(root, "usr/share/applications/vesk7.desktop")
            subprocess.run(["desktop-file-validate", desktop], check=True)
            with open(desktop) as entry:
                self.assertIn("Terminal=true\n", entry.read())
            with open(os.path.join(root, "usr/share/man/man6/vesk7.6")) as page:
                self.assertTrue(page.read().startswith(".TH VESK7 6 "))


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = cpack(BUILD, "DEB")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(os.path.dirname(cls.deb))

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], capture_output=True,
                              text=True, check=True).stdout.strip()

    def test_contents(self):
        listing = subprocess.run(["dpkg-deb", "-c", self.deb], capture_output=True, text=True,
                                 check=True).stdout
        files = {line.split()[-1].lstrip("./") for line in listing.splitlines()
                 if not line.startswith("d")}
        self.assertEqual(files, INSTALLED_FILES)

    def test_gtk_is_recommended_not_required(self):
        self.assertEqual(self.field("Package"), "vesk7")
        self.assertIn("libgtk-3-0", self.field("Recommends"))
        self.assertIn("libc6", self.field("Depends"))
        self.assertNotIn("gtk", self.field("Depends"))

    @unittest.skipUnless(os.environ.get("CI") == "true",
                         "installs into the system: only on a throwaway CI machine")
    def test_installed_with_dpkg_runs_from_path(self):
        subprocess.run(["dpkg", "-i", self.deb], check=True, capture_output=True)
        self.addCleanup(subprocess.run, ["dpkg", "-r", "vesk7"], capture_output=True)
        result = subprocess.run(["vesk7"], env=headless_env(PATH="/usr/bin:/bin"),
                                stdin=subprocess.DEVNULL, capture_output=True,
                                start_new_session=True, timeout=20)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, BANNER, b""))


class Win32Zip(unittest.TestCase):
    def test_holds_the_executable_and_the_readme(self):
        archive = cpack(WIN32_BUILD, "ZIP")
        self.addCleanup(shutil.rmtree, os.path.dirname(archive))
        self.assertTrue(os.path.basename(archive).endswith("-win32.zip"), archive)
        with zipfile.ZipFile(archive) as contents:
            self.assertEqual(set(contents.namelist()), {"vesk7.exe", "README.md"})
            self.assertEqual(contents.read("vesk7.exe")[:2], b"MZ")


if __name__ == "__main__":
    unittest.main()
