"""The arm64 build by a user whose home folder's path has a space. The cache
folder, and so the sysroot and every header path the build takes from it,
lie under that home. The sysroot made already is lent to the home read-only,
at that place, with a bind mount in the test's own mount namespace. The
program is configured and built there, which compiles the GTK backend
against the sysroot's headers, and run under QEMU with the sysroot there, as
the build's tests run it."""
import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
with open(os.path.join(SOURCE, "tests", "banner.txt"), "rb") as f:
    BANNER = f.read()


def cache_folder(env):
    return subprocess.run([os.path.join(SOURCE, "scripts", "cache-folder")], env=env,
                          check=True, capture_output=True, text=True).stdout.rstrip("\n")


def run(command, **kwargs):
    """Runs a command, failing with all it said where it fails."""
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kwargs)
    if done.returncode:
        raise AssertionError(f"{' '.join(command)} exited {done.returncode}:\n"
                             f"{done.stdout.decode(errors='replace')}")
    return done.stdout


def emulated(qemu, program):
    """The program run as from a script, with no display and no terminal,
    under QEMU with the sysroot next to `qemu`."""
    return subprocess.run([os.path.join(SOURCE, "scripts", "with-binfmt"), "aarch64",
                           "--interpreter", qemu, program],
                          env={k: v for k, v in os.environ.items()
                               if k not in ("DISPLAY", "WAYLAND_DISPLAY")},
                          stdin=subprocess.DEVNULL, capture_output=True, start_new_session=True,
                          timeout=60)


class HomeWithSpace(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        sysroot = os.path.join(cache_folder(os.environ), "sysroot", "arm64")
        if not os.path.exists(os.path.join(sysroot, "done")):
            raise AssertionError(f"no arm64 sysroot in {sysroot}: make it with "
                                 "scripts/cross-sysroot arm64")
        cls.shared_qemu = os.path.join(sysroot, "qemu")
        cls.home = tempfile.mkdtemp(prefix="vesk7 home ")
        cls.env = {**{k: v for k, v in os.environ.items()
                      if k not in ("VESK7_CACHE", "XDG_CACHE_HOME")}, "HOME": cls.home}
        cls.lent = os.path.join(cls.home, ".cache", "vesk7", "sysroot", "arm64")
        os.makedirs(cls.lent)
        run(["mount", "--bind", "-o", "ro", sysroot, cls.lent])
        try:
            cls.qemu = os.path.join(cls.lent, "qemu")
            cls.build = os.path.join(cls.home, "vesk7 build")
            run(["cmake", "--preset", "arm64", "-B", cls.build, "-DBUILD_TESTING=OFF",
                 "-DVESK7_WERROR=ON"], cwd=SOURCE, env=cls.env)
            run(["cmake", "--build", cls.build, "--target", "vesk7"], env=cls.env)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        # The shared sysroot must be out of the home before the home goes.
        if os.path.ismount(cls.lent):
            run(["umount", cls.lent])
        shutil.rmtree(cls.home)

    def test_the_cache_folder_lies_in_that_home(self):
        self.assertEqual(cache_folder(self.env), os.path.join(self.home, ".cache", "vesk7"))

    def test_the_program_is_built_for_arm64(self):
        header = run(["readelf", "--file-header", os.path.join(self.build, "vesk7")]).decode()
        self.assertRegex(header, r"Machine:\s+AArch64")

    def test_the_program_runs_under_the_emulator_in_that_home(self):
        program = os.path.join(self.build, "vesk7")
        done = emulated(self.qemu, program)
        if done.returncode and emulated(self.shared_qemu, program).returncode:
            self.skipTest("arm64 programs cannot run here: "
                          f"{done.stderr.decode(errors='replace').strip()}")
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, BANNER, b""))


if __name__ == "__main__":
    unittest.main()
