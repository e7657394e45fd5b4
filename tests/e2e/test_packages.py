"""What a user installs: the install tree, the .deb and the Windows ZIPs.
Nothing here installs into this machine: scripts/fresh-machine installs the
.deb into a clean root and runs it there."""
import email.utils
import gzip
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

from PIL import Image

from harness import VESK7, built_by
from icons import APP_ID, HICOLOR_SIZES

BUILD = os.path.dirname(VESK7)
WINDOWS_BUILDS = {arch: os.path.dirname(os.environ[f"VESK7_{arch.upper()}"])
                  for arch in ("win32", "win64")}
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
DESKTOP_ENTRY = f"usr/share/applications/{APP_ID}.desktop"
METAINFO = f"usr/share/metainfo/{APP_ID}.metainfo.xml"
INSTALLED_FILES = {"usr/games/vesk7", DESKTOP_ENTRY, METAINFO,
                   "usr/share/man/man6/vesk7.6.gz", "usr/share/doc/vesk7/copyright",
                   "usr/share/doc/vesk7/changelog.gz",
                   f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
                   *(f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png"
                     for size in HICOLOR_SIZES)}


def tree(root):
    return {os.path.relpath(os.path.join(folder, name), root)
            for folder, _, names in os.walk(root) for name in names}


def docs_of(package):
    return {f"usr/share/doc/{package}/copyright", f"usr/share/doc/{package}/changelog.gz"}


# The Qt box's plugins, one for each Qt major version, in their own package;
# and vesk7-kde, its name in 1.0.0, now a transitional package.
QT_PLUGINS = {"usr/lib/vesk7/vesk7-qt5.so", "usr/lib/vesk7/vesk7-qt6.so"}
QT_FILES = QT_PLUGINS | docs_of("vesk7-qt")


def cpack(build, generator):
    """Builds the packages in a fresh folder; returns the path of the first,
    vesk7's own."""
    return cpack_all(build, generator)[0]


def cpack_all(build, generator):
    """Builds the packages in a fresh folder; returns their paths, vesk7's first."""
    out = tempfile.mkdtemp(prefix="vesk7-package-")
    subprocess.run(["cpack", "-G", generator, "--config", os.path.join(build, "CPackConfig.cmake"),
                    "-B", out], check=True, capture_output=True)
    suffix = {"DEB": ".deb", "ZIP": ".zip"}[generator]
    names = sorted((name for name in os.listdir(out) if name.endswith(suffix)),
                   key=lambda name: (not re.match(r"vesk7[_-][0-9]", name), name))
    return [os.path.join(out, name) for name in names]


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="vesk7-install-")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", "/usr"], check=True,
                       capture_output=True, env=dict(os.environ, DESTDIR=cls.root))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def path(self, name):
        return os.path.join(self.root, name)

    def test_install_tree(self):
        self.assertEqual(tree(self.root), INSTALLED_FILES | QT_FILES | docs_of("vesk7-kde"))
        self.assertTrue(os.stat(self.path("usr/games/vesk7")).st_mode & stat.S_IXOTH)
        desktop = self.path(DESKTOP_ENTRY)
        subprocess.run(["desktop-file-validate", desktop], check=True)
        with open(desktop) as entry:
            self.assertLessEqual({"Terminal=true", f"Icon={APP_ID}"}, set(entry.read().splitlines()))
        with gzip.open(self.path("usr/share/man/man6/vesk7.6.gz"), "rt") as page:
            self.assertTrue(page.read().startswith(".TH VESK7 6 "))

    def test_each_png_icon_is_as_large_as_its_folder_says(self):
        for size in HICOLOR_SIZES:
            with self.subTest(size=size), Image.open(self.path(
                    f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png")) as png:
                self.assertEqual(png.size, (size, size))

    def test_appstream_metadata_is_valid_and_names_what_is_installed(self):
        metainfo = self.path(METAINFO)
        result = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo],
                                capture_output=True, text=True)
        report = result.stdout + result.stderr
        self.assertEqual(result.returncode, 0, report)
        # Errors are E:, warnings W:; infos and pedantic notes may stay.
        self.assertNotRegex(report, r"(?m)^[EW]: ", report)
        component = ElementTree.parse(metainfo).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.findtext("launchable[@type='desktop-id']"),
                         os.path.basename(DESKTOP_ENTRY))
        binary = component.findtext("provides/binary")
        self.assertTrue(os.access(self.path(f"usr/games/{binary}"), os.X_OK), binary)
        self.assertEqual(component.find("content_rating").get("type"), "oars-1.1")

    def test_appstream_releases_are_those_of_the_debian_changelog(self):
        entries = subprocess.run(
            ["dpkg-parsechangelog", "-l", os.path.join(SOURCE, "data", "changelog"), "--all",
             "--format", "rfc822"], capture_output=True, text=True, check=True).stdout
        fields = re.findall(r"(?m)^(Version|Date): (.*)$", entries)
        versions = [value for name, value in fields if name == "Version"]
        # The day as the entry's author wrote it, in the entry's own time zone.
        dates = [email.utils.parsedate_to_datetime(value).date().isoformat()
                 for name, value in fields if name == "Date"]
        releases = ElementTree.parse(self.path(METAINFO)).getroot().iterfind("releases/release")
        self.assertEqual([(release.get("version"), release.get("date")) for release in releases],
                         list(zip(versions, dates)))

    def test_copyright_file_carries_the_licence_text(self):
        with open(self.path("usr/share/doc/vesk7/copyright")) as dep5:
            header, licence_field = dep5.read().split("License: Expat\n")
        with open(os.path.join(SOURCE, "LICENSE")) as licence:
            terms = licence.read().split("\n\n", 2)[2]
        self.assertTrue(header.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertTrue(header.endswith("\nFiles: *\nCopyright: 2026 vesk7 developers\n"))
        self.assertEqual(licence_field, "".join(f" {line}\n" if line else " .\n"
                                                for line in terms.splitlines()))


class DebianPackage(unittest.TestCase):
    build = BUILD
    architecture = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                                  check=True).stdout.strip()
    makes_transitional = True  # an arch-all package, made by the native build alone

    @classmethod
    def setUpClass(cls):
        debs = cpack_all(cls.build, "DEB")
        cls.deb = debs[0]
        cls.others = {os.path.basename(deb).split("_")[0]: deb for deb in debs[1:]}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(os.path.dirname(cls.deb))

    def field(self, name, deb=None):
        return subprocess.run(["dpkg-deb", "-f", deb or self.deb, name], capture_output=True,
                              text=True, check=True).stdout.strip()

    def lintian_passes(self, deb):
        result = subprocess.run(["lintian", "--fail-on", "error,warning", deb],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, "lintian:\n" + result.stdout + result.stderr)

    def files_of(self, deb):
        listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True,
                                 check=True).stdout
        return {line.split()[-1].lstrip("./") for line in listing.splitlines()
                if not line.startswith("d")}

    def test_qts_box_is_a_package_of_its_own_that_either_qt_serves(self):
        qt = self.others["vesk7-qt"]
        version = self.field("Version")
        self.assertEqual(os.path.basename(qt), f"vesk7-qt_{version}_{self.architecture}.deb")
        self.assertEqual(self.field("Package", qt), "vesk7-qt")
        self.assertIn("vesk7-qt", self.field("Recommends").split(", "))
        # It takes the files of vesk7-kde, its name in 1.0.0, over.
        for field in ("Replaces", "Breaks"):
            self.assertEqual(self.field(field, qt), f"vesk7-kde (<< {version}~)")
        depends = self.field("Depends", qt).split(", ")
        self.assertIn(f"vesk7 (= {self.field('Version')})", depends)
        # Qt only as the one choice, so that Plasma's own Qt, 5 or 6, does.
        libraries = [entry for entry in depends if "libqt" in entry]
        self.assertEqual(len(libraries), 1, depends)
        # Debian 13 names Qt 5's library for its 64-bit time: libqt5widgets5t64.
        self.assertRegex(libraries[0], r"^libqt6widgets6 \(>= [^)]+\) \| libqt5widgets5(t64)? \(>= [^)]+\)$")
        self.assertEqual(self.files_of(qt), QT_FILES)
        self.lintian_passes(qt)

    def test_vesk7_kde_moves_to_vesk7_qt_as_a_transitional_package_of_all(self):
        if not self.makes_transitional:
            self.assertNotIn("vesk7-kde", self.others)
            return
        kde = self.others["vesk7-kde"]
        version = self.field("Version")
        self.assertEqual(os.path.basename(kde), f"vesk7-kde_{version}_all.deb")
        fields = {name: self.field(name, kde) for name in
                  ("Package", "Architecture", "Section", "Priority", "Depends")}
        self.assertEqual(fields, {"Package": "vesk7-kde", "Architecture": "all", "Section": "oldlibs",
                                  "Priority": "optional", "Depends": f"vesk7-qt (>= {version})"})
        self.assertIn("transitional package", self.field("Description", kde))
        self.assertEqual(self.files_of(kde), docs_of("vesk7-kde"))
        self.lintian_passes(kde)

    def test_contents(self):
        self.assertEqual(self.files_of(self.deb), INSTALLED_FILES)

    def test_architecture_is_the_programs(self):
        self.assertEqual(self.field("Architecture"), self.architecture)
        self.assertTrue(self.deb.endswith(f"_{self.architecture}.deb"), self.deb)

    def test_gtk_and_a_terminal_are_recommended_not_required(self):
        self.assertEqual(self.field("Package"), "vesk7")
        self.assertIn("libgtk-3-0", self.field("Recommends"))
        self.assertIn("libadwaita-1-0", self.field("Recommends"))
        # The desktop entry runs in a terminal: without one, no desktop starts it.
        self.assertIn("xterm | x-terminal-emulator", self.field("Recommends"))
        self.assertIn("libc6", self.field("Depends"))
        self.assertNotIn("gtk", self.field("Depends"))
        self.assertNotIn("adwaita", self.field("Depends"))
        self.assertNotIn("qt", self.field("Depends"))

    def test_lintian_finds_no_error_or_warning(self):
        self.lintian_passes(self.deb)

    def test_changelog_names_this_version(self):
        changelog = os.path.join(SOURCE, "data", "changelog")
        latest = subprocess.run(["dpkg-parsechangelog", "-l", changelog, "-S", "Version"],
                                capture_output=True, text=True, check=True).stdout.strip()
        self.assertEqual(latest, self.field("Version"))


class Arm64DebianPackage(DebianPackage):
    """The same of the cross-built arm64 package, from the arm64 preset's build."""
    build = os.environ.get("VESK7_ARM64_BUILD", "")
    architecture = "arm64"
    makes_transitional = False

    @classmethod
    def setUpClass(cls):
        built_by("arm64", os.path.join(cls.build, "CPackConfig.cmake"))
        super().setUpClass()


class WindowsZips(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for arch, build in WINDOWS_BUILDS.items():
            built_by(arch, os.path.join(build, "CPackConfig.cmake"))

    def test_hold_the_executable_the_readme_and_the_licence(self):
        for arch, build in WINDOWS_BUILDS.items():
            with self.subTest(arch):
                archive = cpack(build, "ZIP")
                self.addCleanup(shutil.rmtree, os.path.dirname(archive))
                self.assertTrue(os.path.basename(archive).endswith(f"-{arch}.zip"), archive)
                with zipfile.ZipFile(archive) as contents:
                    self.assertEqual(set(contents.namelist()),
                                     {"vesk7.exe", "README.md", "LICENSE"})
                    self.assertEqual(contents.read("vesk7.exe")[:2], b"MZ")


if __name__ == "__main__":
    unittest.main()
