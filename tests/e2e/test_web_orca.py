"""What a screen reader says of the page's box: Orca reading Debian's
Chromium, on an Xvfb and a session bus of the test's own, when the box opens
as the page loads and when it opens once the page has loaded and Orca has
read it (the WebAssembly held back until then, as on a slow network)."""
import contextlib
import http.server
import os
import shutil
import subprocess
import tempfile
import threading
import unittest

from harness import (DIES_WITH_TEST, artifact, as_of, built_by, server_log, stop, wait_for,
                     xvfb)
from orca import major_version, screen_reader, words_for_the_box

SITE = os.environ.get("VESK7_WEB_SITE", "")
EXITED = "vesk7 exited with status 0."
PAGE_FILES = ("index.html", "vesk7.js", "vesk7.wasm")
# How Orca first presents the box, by Orca's major version (see as_of): its
# caption, its text and its button. Orca 48 (Debian 13) says what it says of
# the desktop's box; Orca 43 (Debian 12) reads the alert's lines out, with no
# word for its role.
SAID = {
    43: ["Success.", "U R WINNER.", "OK push button."],
    48: ["alert Success.", "U R WINNER", "OK button."],
}
# The words of the box, for telling Orca's words about it from the rest.
BOX_WORDS = ("Success", "WINNER", "OK")


def about_the_box(utterance):
    return any(word in utterance for word in BOX_WORDS)


def read_whole(expected):
    """For words_for_the_box: the reading ends where Orca has said the box's
    words `expected` in a row, its other words about the box left out. Orca
    48 may first say the button alone, as Chromium moves the focus into the
    box before it tells of the alert, and only then read the box: Return,
    pressed at that first word, would close it unread."""
    def end(heard):
        box = [(i, utterance) for i, utterance in enumerate(heard) if about_the_box(utterance)]
        for first in range(len(box) - len(expected) + 1):
            run = box[first:first + len(expected)]
            if [utterance for _, utterance in run] == expected:
                return run[-1][0] + 1
        return 0
    return end


def _last(said, start):
    return max((i for i, utterance in enumerate(said) if utterance.startswith(start)), default=-1)


def took_the_page_for_loading(said):
    """Whether Orca last said the page was loading, not that it had loaded."""
    return _last(said, "Loading.") > _last(said, "Finished loading")


def lost_the_load(said):
    """Whether Orca said the page had loaded and then that it was loading:
    Orca 43 presents an event of Chromium's while it presents another, and
    so now and then presents Chromium's "busy" after "loaded" though
    Chromium sent it before (its debug log shows the "busy" dequeued last),
    and then waits for a load that has ended, never summing the page up."""
    return _last(said, "Finished loading") >= 0 and took_the_page_for_loading(said)


class Site(http.server.ThreadingHTTPServer):
    """The page's folder on a port of 127.0.0.1, as python3 -m http.server
    serves it, but vesk7.wasm is sent only once `wasm` is set."""

    def __init__(self):
        wasm = self.wasm = threading.Event()

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=SITE, **kwargs)

            def do_GET(self):
                if self.path == "/vesk7.wasm":
                    wasm.wait()
                super().do_GET()

            def log_message(self, *args):
                pass

        super().__init__(("127.0.0.1", 0), Handler)
        self.daemon_threads = True

    @property
    def url(self):
        return f"http://127.0.0.1:{self.server_address[1]}/"


@contextlib.contextmanager
def served():
    site = Site()
    threading.Thread(target=site.serve_forever, daemon=True).start()
    try:
        yield site
    finally:
        site.wasm.set()  # a held request ends, so that shutdown need not wait for it
        site.shutdown()
        site.server_close()


@contextlib.contextmanager
def chromium(env, url):
    """Debian's Chromium on the test's display, in a profile of its own, with
    its accessibility on, as a screen reader's session turns it on."""
    with tempfile.TemporaryDirectory(prefix="vesk7-chromium-", ignore_cleanup_errors=True) as profile, \
            server_log("chromium") as log:
        browser = subprocess.Popen(
            [*DIES_WITH_TEST, "chromium", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--force-renderer-accessibility", f"--user-data-dir={profile}",
             "--window-position=0,0", "--window-size=1024,768", url],
            env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        try:
            yield browser
        finally:
            stop(browser)


class PageSpoken(unittest.TestCase):
    def setUp(self):
        # ./test installs both: where either is missing the test fails, as
        # for any desktop it drives, rather than pass having heard nothing.
        for program in ("orca", "chromium"):
            self.assertTrue(shutil.which(program), f"{program} is not installed")
        self.assertTrue(SITE, "VESK7_WEB_SITE names no folder")
        for name in PAGE_FILES:
            built_by("wasm", os.path.join(SITE, name))
        self.env = dict(os.environ, DISPLAY=self.enterContext(xvfb()))
        self.speech = self.enterContext(screen_reader(self.env))
        self.site = self.enterContext(served())

    def hear_the_box(self, moment, after_load):
        """What Orca says from Chromium's start until it has spoken the box's
        button, and on until the status line says the run has ended, once
        Return has pressed OK; kept in an artifact for whoever reads it."""
        before = len(self.speech.said())

        def start():
            if not after_load:
                self.site.wasm.set()
            browser = self.enterContext(chromium(self.env, self.site.url))
            if after_load:
                # Orca sums the page up once it has loaded it, unless it lost
                # the load (Orca 43): it has then read all of the page it will.
                def read_the_page():
                    said = self.speech.said()[before:]
                    return (any(utterance.startswith("Page has") for utterance in said)
                            or (major_version() < 48 and lost_the_load(said)))

                try:
                    wait_for(read_the_page, 60, "Orca's summary of the page")
                except TimeoutError as error:
                    raise AssertionError(f"{error}; Orca said {self.speech.said()[before:]}; "
                                         f"all it heard and did: {self.speech.debug_log}") from None
                self.site.wasm.set()
            return browser

        # Where Orca 43 takes the page for loading, it presents the focus
        # alone (see check), and Return follows once 30 s have passed.
        words_for_the_box(self.speech, start, read=read_whole(as_of(major_version(), SAID)))
        subprocess.run(["xdotool", "key", "Return"], env=self.env, check=True)
        try:
            wait_for(lambda: EXITED in self.speech.said()[before:], 30, f"Orca saying {EXITED!r}")
        except TimeoutError as error:
            raise AssertionError(f"{error}; Orca said {self.speech.said()[before:]}; "
                                 f"all it heard and did: {self.speech.debug_log}") from None
        finally:
            said = self.speech.said()[before:]
            with open(artifact(f"web-orca-{moment.replace(' ', '-')}.txt"), "w") as f:
                f.write("\n".join(said) + "\n")
        return said

    def check(self, moment, after_load):
        said = self.hear_the_box(moment, after_load)
        heard = f"all Orca heard and did: {self.speech.debug_log}"
        box = [utterance for utterance in said if about_the_box(utterance)]
        expected = as_of(major_version(), SAID)
        if major_version() < 48 and took_the_page_for_loading(said):
            # Orca 43 now and then hears Chromium's "busy" after its "loaded"
            # and then waits for a load that has ended, presenting the focus
            # alone: what a page can do is have OK focused.
            self.assertIn(expected[-1], box, f"Orca's words {moment}: {said}; {heard}")
        else:
            # The box read whole, caption, text and button in a row (see read_whole).
            runs = [box[i:i + len(expected)] for i in range(len(box))]
            self.assertIn(expected, runs, f"Orca's words {moment}: {said}; {heard}")
        # Nothing to act on that is not there: no form, no heading in the box.
        unwanted = [u for u in said if "form" in u or ("heading" in u and about_the_box(u))]
        self.assertEqual(unwanted, [], f"Orca's words {moment}: {said}; {heard}")
        # Orca 43 presents the box again each time Chromium adds it to the
        # page's tree; say how often, for the record.
        print(f"{moment}: Orca said {said}; of the box, {len(box)} times: {box}")

    def test_the_box_opening_as_the_page_loads(self):
        self.check("as the page loads", after_load=False)

    def test_the_box_opening_after_the_page_has_loaded(self):
        self.check("after the page has loaded", after_load=True)


if __name__ == "__main__":
    unittest.main()
