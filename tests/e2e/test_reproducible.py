"""Two releases of the last commit, made by scripts/release from two clones in
folders of different paths (one with spaces), at two different times, under
two umasks, the second with compiler flags and a git configuration of the
builder's own, give the same bytes. Uncommitted changes take no part."""
import hashlib
import os
import shutil
import subprocess
import tempfile
import time
import unittest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
RELEASE = os.path.join(SOURCE, "scripts", "release")
VERSION = "1.1.0"
# What a release ships, beside its SHA256SUMS.
ARTIFACTS = (f"vesk7_{VERSION}_amd64.deb", f"vesk7-qt_{VERSION}_amd64.deb", f"vesk7-kde_{VERSION}_all.deb",
             f"vesk7_{VERSION}_arm64.deb", f"vesk7-qt_{VERSION}_arm64.deb",
             f"vesk7-{VERSION}-win32.zip", f"vesk7-{VERSION}-win64.zip", f"vesk7-{VERSION}-web.zip")


def release(folder, umask, environment):
    """Makes a release in `folder`/release, its clone in `folder` too, from
    `folder`, with `environment` added; returns the release folder."""
    os.mkdir(folder)
    subprocess.run([RELEASE, "release"], cwd=folder,
                   env={**os.environ, **environment, "TMPDIR": folder},
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                   preexec_fn=lambda: os.umask(umask))
    return os.path.join(folder, "release")


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as file:
        return file.read()


def sha256(content):
    return hashlib.sha256(content).hexdigest()


def first_difference(a, b):
    return next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))


class Reproducible(unittest.TestCase):
    def test_two_releases_of_the_last_commit_are_identical(self):
        parent = tempfile.mkdtemp(prefix="vesk7-reproducible-")
        self.addCleanup(shutil.rmtree, parent)
        # Each changes the packages where it reaches the build.
        gitconfig = os.path.join(parent, "gitconfig")
        with open(gitconfig, "w") as file:
            file.write("[core]\n\tautocrlf = true\n")
        builder = {"CXXFLAGS": "-fno-inline", "GIT_CONFIG_GLOBAL": gitconfig}
        folders = []
        for name, umask, environment in (("first", 0o022, {}),
                                         ("a second, longer folder", 0o002, builder)):
            try:
                folders.append(release(os.path.join(parent, name), umask, environment))
            except subprocess.CalledProcessError as failure:
                self.fail(f"{' '.join(failure.cmd)} failed:\n{failure.stderr.decode(errors='replace')}")
            time.sleep(2)  # past a ZIP's two-second clock too

        first, second = folders
        self.assertEqual(sorted(os.listdir(first)), sorted(ARTIFACTS + ("SHA256SUMS",)))
        checked = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=first,
                                 capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

        sums = [read(folder, "SHA256SUMS").decode() for folder in folders]
        print(f"first:\n{sums[0]}second:\n{sums[1]}")
        differences = []
        for name in ARTIFACTS:
            a, b = read(first, name), read(second, name)
            if a != b:
                differences.append(f"{name} differs: {sha256(a)} then {sha256(b)}, "
                                   f"first at byte {first_difference(a, b):#x}")
        if differences:
            self.fail("\n".join(differences))
        self.assertEqual(sums[0], sums[1])


if __name__ == "__main__":
    unittest.main()
