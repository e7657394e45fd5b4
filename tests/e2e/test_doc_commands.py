"""The commands the documents show in `console` blocks work as written: each
block's `$` lines (with `>` for continued lines) run in bash from the
checkout, as a reader runs them there, and what they print must be the lines
that follow, compared by cram. A document's blocks run in order in one shell,
so a later block may use what an earlier one set. They run with no display
and no controlling terminal, as CI runs them. The whole-machine commands
(./run, ./test, installing a .deb, a release) are in `sh` blocks instead,
which the fresh-machine check and CI prove."""
import glob
import os
import re
import subprocess
import tempfile
import unittest

from test_docs import SOURCE, markdown_files

FENCE = re.compile(r"^```console\n(.*?)^```$", re.MULTILINE | re.DOTALL)
# The documents whose quick commands must be among those run, so that a block
# that lost its marking, or a document that lost its block, fails.
MUST_HAVE_COMMANDS = ("README.md", "CONTRIBUTING.md", "docs/building.md",
                      "docs/packaging.md", "docs/testing.md")

# A clone of a commit checked out detached, as CI's is, names its first branch
# after git's init.defaultBranch, and where that is unset, git prints a hint
# (Debian 13's does). It is set, as a reader may have it set.
QUIET_GIT = {"GIT_CONFIG_COUNT": "1", "GIT_CONFIG_KEY_0": "init.defaultBranch",
             "GIT_CONFIG_VALUE_0": "main"}


def console_blocks(path):
    """The document's console blocks, with the line each starts on."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return [(text.count("\n", 0, match.start()) + 2, match.group(1))
            for match in FENCE.finditer(text)]


def left_behind(folder, most=4000):
    """The end of each file that the commands left at the top of their
    temporary folder (cram's, kept): a log a block wrote there with mktemp
    says why a later line read otherwise."""
    kept = [os.path.join(root, "tmp") for root in glob.glob(os.path.join(folder, "cramtests-*"))]
    texts = []
    for path in sorted(glob.glob(os.path.join(kept[0], "*")) if kept else []):
        if os.path.isfile(path) and not os.path.islink(path):
            with open(path, "rb") as f:
                f.seek(max(0, os.path.getsize(path) - most))
                texts.append(f"--- the end of {os.path.basename(path)}, which the commands "
                             f"left:\n{f.read().decode(errors='replace')}")
    return "\n".join(texts)


def cram_test(name, blocks):
    """The blocks as one cram test: a comment naming each block's line, then
    its lines indented, after a command that moves to the checkout."""
    lines = [f"Commands of {name}, from the checkout:", '  $ cd "$VESK7_SOURCE"']
    for line_number, block in blocks:
        lines.append(f"{name} line {line_number}:")
        lines.extend(f"  {line}" if line else "" for line in block.splitlines())
    return "\n".join(lines) + "\n"


class DocumentCommands(unittest.TestCase):
    def test_each_documents_commands_print_what_it_shows(self):
        documents = {os.path.relpath(path, SOURCE): console_blocks(path)
                     for path in markdown_files()}
        documents = {name: blocks for name, blocks in documents.items() if blocks}
        self.assertLessEqual(set(MUST_HAVE_COMMANDS), set(documents))
        for name, blocks in sorted(documents.items()):
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                test = os.path.join(folder, name.replace("/", "-") + ".t")
                with open(test, "w", encoding="utf-8") as f:
                    f.write(cram_test(name, blocks))
                # setsid: no controlling terminal, so vesk7 shows no box to wait on.
                # cram's temporary folder, the commands' TMPDIR, is kept in
                # this one until the case ends, for a failure to show.
                run = subprocess.run(["setsid", "--wait", "cram3", "--shell=/bin/bash",
                                      "--keep-tmpdir", test],
                                     env=dict(os.environ, VESK7_SOURCE=SOURCE, TMPDIR=folder,
                                              **QUIET_GIT),
                                     cwd=folder,
                                     stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                     timeout=300)
                self.assertEqual(run.returncode, 0, f"{name}: what differs, as cram shows it "
                                 f"(- as written, + as run):\n{run.stdout}{run.stderr}"
                                 f"{left_behind(folder)}")
                self.assertIn("# Ran 1 tests, 0 skipped, 0 failed.", run.stdout)


if __name__ == "__main__":
    unittest.main()
