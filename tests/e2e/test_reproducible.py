"""The last commit, built and packaged twice with the README's commands, gives
the same bytes: in two folders of different paths, at two different times,
under two umasks, by the same user. Uncommitted changes take no part."""
import hashlib
import os
import shutil
import subprocess
import tempfile
import time
import unittest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PRESETS = ("linux", "win32", "win64", "arm64", "wasm")
# What a release ships, by the name the failure reports, and where it lands.
ARTIFACTS = {
    "Linux program": "build/linux/vesk7",
    "win32 vesk7.exe": "build/win32/vesk7.exe",
    "win64 vesk7.exe": "build/win64/vesk7.exe",
    ".deb": "vesk7_1.0.0_amd64.deb",
    "win32 ZIP": "vesk7-1.0.0-win32.zip",
    "win64 ZIP": "vesk7-1.0.0-win64.zip",
    "arm64 program": "build/arm64/vesk7",
    "arm64 .deb": "vesk7_1.0.0_arm64.deb",
    "page's vesk7.js": "build/wasm/site/vesk7.js",
    "page's vesk7.wasm": "build/wasm/site/vesk7.wasm",
    "web ZIP": "vesk7-1.0.0-web.zip",
}


def build_and_package(folder, commit, umask):
    """Clones `commit` into `folder` and builds and packages it there as the
    README says; returns the artifacts' sha256 and contents by name."""
    def run(*command, cwd=folder):
        subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, preexec_fn=lambda: os.umask(umask))

    run("git", "clone", "--quiet", "--no-checkout", SOURCE, folder, cwd=None)
    run("git", "checkout", "--quiet", "--detach", commit)
    for preset in PRESETS:
        run("cmake", "--preset", preset)
        run("cmake", "--build", "--preset", preset)
    for preset in PRESETS:
        run("cpack", "--config", f"build/{preset}/CPackConfig.cmake")
    found = {}
    for name, path in ARTIFACTS.items():
        with open(os.path.join(folder, path), "rb") as artifact:
            content = artifact.read()
        found[name] = (hashlib.sha256(content).hexdigest(), content)
    return found


def first_difference(a, b):
    return next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))


class Reproducible(unittest.TestCase):
    def test_two_builds_of_the_last_commit_are_identical(self):
        commit = subprocess.run(["git", "-C", SOURCE, "rev-parse", "HEAD"], check=True,
                                capture_output=True, text=True).stdout.strip()
        os.environ.pop("SOURCE_DATE_EPOCH", None)  # the commit's time, not the caller's
        runs = []
        for folder, umask in (("first", 0o022), ("a-second-longer-folder", 0o002)):
            parent = tempfile.mkdtemp(prefix="vesk7-reproducible-")
            self.addCleanup(shutil.rmtree, parent)
            try:
                runs.append(build_and_package(os.path.join(parent, folder), commit, umask))
            except subprocess.CalledProcessError as failure:
                self.fail(f"{' '.join(failure.cmd)} failed:\n{failure.stderr.decode()}")
            time.sleep(2)  # past a ZIP's two-second clock too

        first, second = runs
        print(f"commit {commit}")
        for name in ARTIFACTS:
            print(f"{first[name][0]}  {second[name][0]}  {name}")
        differences = [
            f"{name} differs: {first[name][0]} then {second[name][0]}, first at byte "
            f"{first_difference(first[name][1], second[name][1]):#x}"
            for name in ARTIFACTS if first[name][0] != second[name][0]]
        if differences:
            self.fail("\n".join(differences))


if __name__ == "__main__":
    unittest.main()
