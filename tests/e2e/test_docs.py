"""Every relative link and every picture named in the project's Markdown files
leads to a file or folder that exists, as LinkChecker reads them. Offline:
other URLs get a check of their syntax alone."""
import csv
import os
import subprocess
import tempfile
import unittest
import urllib.parse

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def markdown_files():
    """The tree's Markdown files, committed or new, but none that git ignores
    (cpack's staging copies, build folders)."""
    listed = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard", "--", "*.md"],
                            capture_output=True, text=True, check=True).stdout
    paths = (os.path.join(SOURCE, name) for name in listed.split("\0") if name)
    return sorted(path for path in paths if os.path.isfile(path))


def linkchecker(files):
    """LinkChecker's exit status, and its rows for the files and every link in
    them, one level deep."""
    with tempfile.TemporaryDirectory() as folder:
        config = os.path.join(folder, "linkcheckerrc")
        with open(config, "w") as rc:
            # Markdown has no content type of its own on every Python: the
            # plugin reads the files all the same.
            rc.write("[MarkdownCheck]\n"
                     "[filtering]\nignorewarnings=url-content-type-unparseable\n")
        # As root LinkChecker makes itself nobody, who may not read this tree (and
        # in a user namespace cannot be made at all): it runs as a user of a
        # namespace of its own, with the caller's rights on files.
        run = subprocess.run(
            ["unshare", "--user", "--map-user=1", "--map-group=1",
             "linkchecker", "--config", config, "--recursion-level", "1",
             "--ignore-url", "^(?!file:)", "--output", "csv", "--verbose", "--no-status",
             *files], capture_output=True, text=True, timeout=90)
    if run.returncode not in (0, 1):  # 1: faults found; 2: LinkChecker itself failed
        raise AssertionError(f"linkchecker exited {run.returncode}:\n{run.stderr}")
    rows = [line for line in run.stdout.splitlines() if line and not line.startswith("#")]
    return run.returncode, list(csv.DictReader(rows, delimiter=";"))


def path_of(url):
    return urllib.parse.unquote(urllib.parse.urlparse(url).path)


def relative(url):
    return os.path.relpath(path_of(url), SOURCE)


class MarkdownLinks(unittest.TestCase):
    def test_every_relative_link_and_picture_exists(self):
        files = markdown_files()
        self.assertIn(os.path.join(SOURCE, "README.md"), files)
        status, rows = linkchecker(files)

        faults = [f"{relative(row['parentname'] or row['url'])}:{row['line']}: "
                  f"{row['urlname']}: {row['result']}{row['warningstring']}"
                  for row in rows if row["valid"] != "True" or row["warningstring"]]
        if faults or status:
            self.fail("\n".join(["linkchecker found:", *faults]))
        # Each file was read, and links were found in them: a checker that
        # parsed nothing must not pass.
        self.assertEqual({path_of(row["url"]) for row in rows if not row["parentname"]},
                         set(files))
        links = [row["urlname"] for row in rows if row["parentname"]]
        self.assertTrue(any(link.endswith(".png") for link in links), "no picture was checked")


if __name__ == "__main__":
    unittest.main()
