"""Orca, the screen reader, on a desktop's session, and what it would say.
Every utterance is in its debug log, which it writes to a pseudo-terminal of
ours, since it buffers the log by blocks elsewhere. The speech server Orca
starts plays to libao's null output, which takes all at once: with a sound
output of the machine's, what Orca said would depend on what the machine
has. speech-dispatcher's espeak-ng voice (a machine installed with
recommends has it), finding no sound server, takes two messages and never
answers the third, and Orca, waiting on it, says nothing more."""
import contextlib
import os
import pty
import re
import select
import subprocess
import tempfile
import threading

from harness import as_of, log_end, server_log, spawn, stop, wait_for

# SPEECH OUTPUT: 'what is said' then the voice, as in {'established': False}
UTTERANCE = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\w+)?\s*\{.*\}$")
# Where Orca has done starting and begins to take events: Orca 43's "Starting
# ATSPI registry.", later versions' "Starting Atspi main event loop". Before
# it, after "Screen reader on.", Orca presents the window it finds active,
# say a window manager's nameless one ("window." under xfwm4).
LISTENING = re.compile(r"ORCA: Starting (ATSPI registry|Atspi main event loop)")
# Each event Orca hears: "EVENT MANAGER: window:activate for [alert | Success]
# in [application | example.quarnelby.vesk7] (0, 0, Success)".
EVENT = re.compile(r"EVENT MANAGER: (\S+) for (.*) in \[application \| (.*?)\]")


class Speech:
    """What Orca has said so far, in order; `debug_log`, the path of Orca's
    whole debug log, for a failure to name."""

    def __init__(self, debug_log):
        self.debug_log = debug_log
        self._said = []
        self._events = []
        self._listening = False
        self._lock = threading.Lock()

    def hear(self, line):
        match, event = UTTERANCE.search(line), EVENT.search(line)
        with self._lock:
            if match:
                self._said.append(match.group(1))
            if event:
                self._events.append(event.groups())
            self._listening = self._listening or bool(LISTENING.search(line))

    def events_of(self, app):
        """The events Orca has heard from the application `app`, in order,
        each as "type for source"."""
        with self._lock:
            return [f"{kind} for {source}" for kind, source, of in self._events if of == app]

    def listening(self):
        """Whether Orca has done starting, and what it says now is of events."""
        with self._lock:
            return self._listening

    def said(self):
        with self._lock:
            return list(self._said)

# What Orca says of the box, from its title to its button, by Orca's major
# version. Orca 48 (Debian 13) names a push button's role as AT-SPI does,
# "button", where Orca 43 (Debian 12) named it as ATK does, "push button"; and
# it ends the box's text with no full stop. KDE's own box (Qt's message box,
# test_kwin.py) is read in the same words: Qt 5 with Orca 43 under KWin on
# Wayland and X11, Qt 6 with Orca 48 under KWin on Wayland.
SAID = {
    43: ["alert Success.", "U R WINNER.", "OK push button."],
    48: ["alert Success.", "U R WINNER", "OK button."],
}

# And of GNOME's own box (libadwaita's message dialog, 1.5 on: Debian 13),
# a dialog to Orca, its caption and text in one breath.
SAID_GNOME = {
    48: ["Success dialog U R WINNER", "OK button."],
}


def major_version():
    """Orca's major version, from its own word: "43.1" from Orca 43, "Orca
    version 48.1, AT-SPI2 version: 2.56.2" from Orca 48."""
    said = subprocess.run(["orca", "--version"], capture_output=True, text=True, check=True,
                          timeout=60).stdout
    return int(re.search(r"(\d+)\.\d+", said).group(1))


def _listen(master, speech, done, debug_log):
    pending = b""
    while not done.is_set():
        if not select.select([master], [], [], 0.1)[0]:
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError:
            return
        debug_log.write(chunk)
        *lines, pending = (pending + chunk).split(b"\n")
        for line in lines:
            speech.hear(line.decode(errors="replace").rstrip("\r"))


# Orca's home: speech-dispatcher's settings, which replace the machine's
# own, and libao's, which name its null output. Whatever voice the machine
# has then speaks, and no sound output is waited on.
SPEECH_SETTINGS = {
    ".config/speech-dispatcher/speechd.conf": 'AudioOutputMethod "libao"\n',
    ".libao": "default_driver=null\n",
}


def _silent_home(home):
    """Writes SPEECH_SETTINGS into `home`."""
    for name, text in SPEECH_SETTINGS.items():
        path = os.path.join(home, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


@contextlib.contextmanager
def screen_reader(env, timeout=60.0):
    """Starts Orca with preferences of its own on the session of `env` and
    yields its Speech once it has done starting (see LISTENING). In a PID
    namespace of its own, Orca sees no other Orca of this user on the
    machine (it would refuse to start beside one), and the speech server it
    spawns dies with it. Orca's debug log, every event it heard and what it
    made of it, is kept among the test's logs beside its output (see
    Speech.debug_log)."""
    with tempfile.TemporaryDirectory(prefix="vesk7-orca-") as prefs, \
            tempfile.TemporaryDirectory(prefix="vesk7-orca-home-") as home, \
            server_log("orca") as log, server_log("orca-debug") as debug_log:
        _silent_home(home)
        master, terminal = pty.openpty()
        speech, done = Speech(debug_log.name), threading.Event()
        orca = spawn(["orca", "--user-prefs", prefs, "--debug-file", os.ttyname(terminal)],
                     env=dict(env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config")), stdin=subprocess.DEVNULL,
                     stdout=log, stderr=log)
        # Started after the fork, which is safe only while this is the one thread.
        listener = threading.Thread(target=_listen, args=(master, speech, done, debug_log),
                                    daemon=True)
        listener.start()
        try:
            try:
                wait_for(lambda: orca.poll() is not None or speech.listening(), timeout,
                         "Orca done starting", 0.1)
                started = orca.poll() is None
            except TimeoutError:
                started = False
            if not started:
                raise RuntimeError(f"Orca did not start (its debug log: {debug_log.name})"
                                   + log_end(log))
            yield speech
        finally:
            stop(orca)  # SIGTERM, then SIGKILL should Orca hang on its way out
            done.set()
            listener.join()
            os.close(terminal)
            os.close(master)


def words_for_the_box(speech, start, button=None, read=None):
    """Calls start(), which opens a box and returns its process. Returns that
    process and what `speech` heard from then on up to the end of its
    reading of the box, or all it had heard when 30 s passed without it.
    read(heard) says where the reading ends in the words heard (0: not yet);
    by default, at this Orca's word for the button (`button`, else the GTK 3
    box's). What follows the button, such as its shortcut ("Alt+O"), which
    Orca says after a pause where the label has a mnemonic, is not the box's
    reading."""
    before = len(speech.said())
    process = start()
    button = button or as_of(major_version(), SAID)[-1]
    read = read or (lambda heard: heard.index(button) + 1 if button in heard else 0)

    def reading():
        words = speech.said()[before:]
        return words[:read(words)]
    try:
        said = wait_for(reading, 30, "Orca's words up to the end of the box", 0.1)
    except TimeoutError:
        said = speech.said()[before:]
    return process, said
