"""The dialog's button in the user's language, on a private X server: GTK's
own translation where the C library has the user's locale, and GTK's "OK"
without a word on stderr where it has not. The locale is the test's own, in
a folder that LOCPATH names. Runs inside its own D-Bus session, so that the
button can be read back through AT-SPI."""
import os
import subprocess
import tempfile
import unittest

from accessibility import boxes_of, contents
import bare_x
from harness import BANNER, DIES_WITH_TEST, VESK7, artifact, wait_exit
from locales import make_locale

# GTK's Spanish translations, from its common files.
SPANISH_GTK = "/usr/share/locale/es/LC_MESSAGES/gtk30.mo"


class ButtonLanguage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        folder = tempfile.TemporaryDirectory()
        cls.addClassCleanup(folder.cleanup)
        cls.with_spanish, cls.without = (os.path.join(folder.name, name)
                                         for name in ("with-spanish", "without"))
        for path in (cls.with_spanish, cls.without):
            os.mkdir(path)
        try:
            cls.no_spanish = None
            make_locale(cls.with_spanish, "es_ES", "UTF-8")
        except RuntimeError as error:
            cls.no_spanish = str(error)
        cls.desktop = cls.enterClassContext(bare_x.session())

    def box_in_spanish(self, locales, screenshot=None):
        """Shows the box with LANG=es_ES.UTF-8 and the C library's locales
        only in `locales`; returns the buttons AT-SPI sees, stdout and stderr."""
        env = {name: value for name, value in os.environ.items()
               if not name.startswith(("LC_", "LANG"))}
        env.update(DISPLAY=self.desktop.display, LANG="es_ES.UTF-8", LOCPATH=locales)
        process = subprocess.Popen([*DIES_WITH_TEST, VESK7], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(process.stderr.close)
        self.addCleanup(process.stdout.close)
        self.addCleanup(process.kill)
        window = self.desktop.find("Success", pid=process.pid)
        # The toolkit registers with the accessibility bus late on a busy machine.
        boxes = boxes_of(process.pid, timeout=30)
        self.assertEqual([box.name for box in boxes], ["Success"])
        buttons = contents(boxes[0])[1]
        if screenshot:
            self.desktop.screenshot(artifact(screenshot))
        self.desktop.press("Return", window)
        self.assertEqual(wait_exit(process), 0)
        return buttons, process.stdout.read(), process.stderr.read()

    def test_the_button_follows_a_locale_the_machine_has(self):
        if self.no_spanish:
            self.skipTest(self.no_spanish)
        if not os.path.exists(SPANISH_GTK):
            self.skipTest(f"GTK's Spanish translations are not installed: no {SPANISH_GTK}")
        self.assertEqual(self.box_in_spanish(self.with_spanish, "box-es_ES.png"),
                         (["Aceptar"], BANNER, b""))

    def test_a_locale_the_machine_lacks_gives_ok_and_nothing_on_stderr(self):
        self.assertEqual(self.box_in_spanish(self.without), (["OK"], BANNER, b""))


if __name__ == "__main__":
    unittest.main()
