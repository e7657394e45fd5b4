"""The one way the tests drive a desktop. Each desktop module (bare_x, mutter,
openbox, fluxbox, xfce, mate, cinnamon, kwin, gnome_shell, and wayland for
sway) has a session() that starts
the desktop, private to the test, and yields a Desktop; leaving it stops all
that the desktop started. A desktop that cannot start raises CannotStart with
its log: the test fails, it is never skipped. The harness has the rest: the
session bus, screenshots of an X server, OCR (read_text) and stop().

A session() may take, where the desktop has it: `screen`, the screen's size
as {width, height}; and `prefix`, an installed prefix (see installed_prefix)
whose programs and data the session finds as it finds /usr/local's."""
import contextlib
import dataclasses
import os
import subprocess
import tempfile

from harness import VESK7, crop, log_end, read_text, server_log, wait_for


class CannotStart(RuntimeError):
    """The desktop did not start here: why, and the end of its log (a file
    from server_log)."""

    def __init__(self, what, log=None):
        super().__init__(what + (log_end(log) if log is not None else ""))


@dataclasses.dataclass(frozen=True)
class Window:
    """A window as the desktop shows it. Rectangles are dicts of x, y, width
    and height on the screen: `frame` with the desktop's decoration around
    the window, `client` the part its program draws."""
    id: object  # the desktop's own handle
    title: str
    app: str  # its class on X11, its app id on Wayland
    pid: object  # None where the desktop does not say
    focused: bool
    frame: dict  # x and y None where the desktop tells sizes only
    client: dict


@dataclasses.dataclass(frozen=True)
class TerminalProgram:
    """How the desktop runs a command in its terminal: the command's prefix,
    the app of the terminal's window, and what its environment needs."""
    command: tuple
    app: str
    env: dict = dataclasses.field(default_factory=dict)


class Desktop:
    """A running desktop, and a person's hands and eyes there. A module
    implements the first group of methods; the rest is built on them."""
    name = ""
    env = None  # for the session's programs: its display, buses and folders
    terminal = None  # a TerminalProgram, where the desktop has a terminal
    closes = True  # whether close() has a way to close a window here
    focuses_new_windows = True  # as every desktop with a window manager does
    # Whether the desktop draws the title bars of its windows (a window
    # manager's frame on X11, server-side decoration on Wayland), where it
    # otherwise leaves them to each program.
    draws_title_bars = True
    # How many buttons, squares as high as the bar, the desktop draws at the
    # left and right ends of a title bar: the title lies between.
    title_buttons = (0, 1)
    has_switcher = False  # a window switcher that switcher() holds open


    def windows(self):
        """Every window the desktop shows, as Windows."""
        raise NotImplementedError

    def screen(self):
        """The screen's size, as a dict of width and height."""
        raise NotImplementedError

    def title_bar(self, window):
        """Where the desktop draws the window's title, as a rectangle; None
        where the window draws its own, inside its frame."""
        raise NotImplementedError

    def press(self, key, window=None):
        """Presses and releases a key (an X keysym name), for the window that
        has the focus; where the desktop gives no window the focus, `window`
        is focused first."""
        raise NotImplementedError

    def click(self, x, y):
        """A left click at (x, y) on the screen."""
        raise NotImplementedError

    def close(self, window):
        """Closes the window as a person does: the close button of its title
        bar, or the desktop's own close request."""
        raise NotImplementedError

    def screenshot_screen(self, path):
        """A PNG of the whole screen."""
        raise NotImplementedError

    def launch(self, entry, look=None):
        """Starts a desktop entry (the path of its .desktop file) the
        desktop's own way, as a person does; calls look(place) at each place
        the desktop shows the entry on the way (an app grid, a search)."""
        raise NotImplementedError

    def switcher(self):
        """A context in which the desktop's window switcher is held open, as
        a person holds Alt+Tab; leaving it closes the switcher, the focus
        where it was."""
        raise NotImplementedError

    def app_info(self, window):
        """What the desktop itself ties the window to, where it tells: a dict
        with "entry", the desktop entry's name, and "icon", the icon it holds."""
        return {}

    def screenshot(self, path, window=None):
        """A PNG of the whole screen, or of what a window's program draws."""
        self.screenshot_screen(path)
        if window is not None:
            crop(path, window.client, path)
        return path

    def read_box(self, window, path):
        """What a person reads of the window, by OCR of a screenshot kept at
        `path`: the lines of its title, in the desktop's title bar or the
        first line the window draws itself, and the lines of the rest."""
        self.screenshot(path)
        bar = self.title_bar(window)
        if bar is None:
            lines = read_text(path, window.frame)
            return lines[:1], lines[1:]
        left, right = (count * bar["height"] for count in self.title_buttons)
        title = dict(bar, x=bar["x"] + left, width=bar["width"] - left - right)
        return read_text(path, title), read_text(path, window.client)

    def find(self, title, pid=None, focused=False, timeout=30.0):
        """The window with exactly this title, of process `pid` and focused
        if asked, once the desktop shows it."""
        def found():
            return next((window for window in self.windows()
                         if window.title == title and pid in (None, window.pid)
                         and (window.focused or not focused)), None)

        return wait_for(found, timeout, f"a{' focused' if focused else ''} window titled "
                        f"{title!r}" + (f" of process {pid}" if pid else ""), 0.1)

    def now(self, window):
        """The window as the desktop shows it now: a window manager may still
        be placing a new one. An error once it is gone."""
        return next(w for w in self.windows() if w.id == window.id)

    def work_area(self):
        """The part of the screen left to windows, beside the desktop's own
        panels, as a rectangle: the whole screen where the desktop has none."""
        return dict(x=0, y=0, **self.screen())

    def from_centre(self, window):
        """How far the middle of the window's frame lies from the work
        area's, as {axis: pixels}; an axis the desktop tells no place on is
        left out."""
        area = self.work_area()
        return {axis: (2 * (window.frame[axis] - area[axis]) + window.frame[size] - area[size]) / 2
                for axis, size in (("x", "width"), ("y", "height"))
                if window.frame[axis] is not None}

    def focused(self):
        return next((window for window in self.windows() if window.focused), None)

    def wait_for_focus(self, window, what, timeout=10.0):
        """Returns once `window` has the focus; fails naming the window that has it."""
        try:
            wait_for(lambda: getattr(self.focused(), "id", None) == window.id, timeout,
                     f"{what} to have the focus", 0.1)
        except TimeoutError as error:
            raise AssertionError(f"{error}; this one has it: {self.focused()}") from None


def with_prefix(env, prefix):
    """The environment `env` with the prefix's programs on PATH and its data
    first on XDG_DATA_DIRS, as a session has /usr/local's."""
    if prefix is None:
        return dict(env)
    data = env.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
    return dict(env, PATH=f"{prefix}/bin:{prefix}/games:{env['PATH']}",
                XDG_DATA_DIRS=f"{prefix}/share:{data}")


class Terminal:
    """The desktop's terminal, focused, with a shell in it that starts vesk7
    at each Return typed into it, as a person does: what each run writes to
    stdout (through tee, on to the terminal) and stderr, and its exit status,
    go to files of the test's own."""
    # pipefail: the status is vesk7's, unless tee failed.
    SCRIPT = ('set -o pipefail; while read -r _; do "$VESK7" 2>>"$ERRORS" | tee -a "$OUT"; '
              'echo $? >>"$STATUSES"; done')

    def __init__(self, desktop):
        self.desktop = desktop
        self._stack = contextlib.ExitStack()
        folder = self._stack.enter_context(tempfile.TemporaryDirectory(prefix="vesk7-terminal-"))
        self.files = {name: os.path.join(folder, name) for name in ("OUT", "ERRORS", "STATUSES")}
        for path in self.files.values():
            open(path, "w").close()
        self.runs = 0
        self.window = None

    def __enter__(self):
        program = self.desktop.terminal
        log = self._stack.enter_context(server_log(program.app))
        process = subprocess.Popen([*program.command, "bash", "-c", self.SCRIPT],
                                   env=dict(self.desktop.env, VESK7=VESK7, **self.files,
                                            **program.env),
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self._stack.callback(process.wait)
        self._stack.callback(process.kill)
        try:
            self.window = wait_for(lambda: next((w for w in self.desktop.windows()
                                                 if w.app == program.app and w.focused), None),
                                   30, f"the terminal ({program.app}) to have the focus", 0.1)
        except TimeoutError as error:
            said = str(error) + log_end(log)
            self._stack.close()
            raise TimeoutError(said) from None
        return self

    def __exit__(self, *exc):
        return self._stack.__exit__(*exc)

    def read(self, name):
        with open(self.files[name], "rb") as f:
            return f.read()

    def statuses(self):
        return self.read("STATUSES").decode().split()

    def start_box(self):
        """vesk7 started by a Return typed into the terminal; the box once it
        has taken the focus."""
        self.desktop.press("Return")
        self.runs += 1
        return self.desktop.find("Success", focused=True)

    def end_box(self, dismiss):
        """Dismisses the box with `dismiss()`; returns the run's exit status
        and stdout once the run has ended and the terminal has the focus
        back, the box gone."""
        dismiss()
        wait_for(lambda: len(self.statuses()) >= self.runs, 10, "vesk7 to end")
        self.desktop.wait_for_focus(self.window, "the terminal, once the box has gone,")
        titles = [window.title for window in self.desktop.windows()]
        if "Success" in titles:
            raise AssertionError(f"the box is still shown: {titles}")
        return self.statuses()[self.runs - 1], self.read("OUT")
