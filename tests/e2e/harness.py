"""What the end-to-end tests share: the program, its banner, and a private X server."""
import contextlib
import fcntl
import itertools
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import tempfile
import termios
import time

VESK7 = os.environ.get("VESK7", "")
ARTIFACT_DIR = os.environ.get("ARTIFACT_DIR", ".")
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "banner.txt"), "rb") as f:
    BANNER = f.read()
# A command prefix: what it starts is killed when the test that started it
# ends, however it ends.
DIES_WITH_TEST = ("setpriv", "--pdeathsig", "KILL")
# The uid that runs the servers which refuse root (sway, GNOME Shell) when
# the tests run as the machine's root: nobody.
NOBODY = 65534
# How much longer than on this machine's own processor every wait may take:
# more under an emulator (see tests/CMakeLists.txt). Only a failure waits it out.
PATIENCE = float(os.environ.get("VESK7_PATIENCE") or 1)


def built_by(preset, path):
    """`path`, which the `preset` build makes. Where it is missing, fails at
    once, naming the build to make, rather than wait for what it would show."""
    if not path or not os.path.exists(path):
        raise AssertionError(f"{path or 'the path of its file'} is missing: run "
                             f"`cmake --preset {preset} && cmake --build --preset {preset}`")
    return path


def _real_root():
    """True as the machine's own root. A normal user's tests run as root of a
    user namespace (see isolated) that maps that user alone, with no nobody."""
    with open("/proc/self/uid_map") as f:
        return os.geteuid() == 0 and f.read().split() == ["0", "0", "4294967295"]


REAL_ROOT = _real_root()


def as_non_root(command):
    """The command run as a user other than root, for a server that refuses
    root: nobody as the machine's root; as root of a normal user's namespace,
    that user, in a user namespace of its own; else the caller as it is."""
    if REAL_ROOT:
        return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", *command]
    if os.geteuid() == 0:
        with open("/proc/self/uid_map") as uids, open("/proc/self/gid_map") as gids:
            uid, gid = uids.read().split()[1], gids.read().split()[1]
        return ["unshare", "--user", f"--map-user={uid}", f"--map-group={gid}", "--", *command]
    return list(command)


# The terminal box as it reaches the terminal, carriage returns dropped.
BOX = (b"+- Success ----+\n"
       b"|              |\n"
       b"|  U R WINNER  |\n"
       b"|              |\n"
       b"|    [ OK ]    |\n"
       b"+--------------+\n")


def artifact(name):
    """Where the test keeps a file for people to look at after the run."""
    os.makedirs(ARTIFACT_DIR, exist_ok=True)
    return os.path.join(ARTIFACT_DIR, name)


def server_log(name):
    """A new file among the test's artifacts (logs/TEST/NAME-N.log) for the
    output of a server or desktop program the test starts, kept after the
    run so that a failure can be read; open for writing and reading back,
    and a context that closes it. The test's processes may start servers
    side by side: each takes the first number none has taken. The last
    run's logs are gone by then (tests/ran-and-passed)."""
    folder = artifact(os.path.join("logs", os.environ.get("VESK7_TEST") or "run"))
    os.makedirs(folder, exist_ok=True)
    for number in itertools.count(1):
        with contextlib.suppress(FileExistsError):
            return open(os.path.join(folder, f"{name}-{number}.log"), "x+b")


def log_end(log, size=3000):
    """The end of a server's log (a file from server_log), for the message of
    a failure it caused: where the whole is kept, and its last lines."""
    log.flush()
    with open(log.name, "rb") as f:
        f.seek(0, os.SEEK_END)
        f.seek(max(0, f.tell() - size))
        tail = f.read().decode(errors="replace")
    return f" (log kept in {log.name}):\n{tail}"


def kept_output(name, stdout, stderr):
    """Keeps a run's output among the artifacts, and says where and what it
    wrote to stderr, for a failure's message: the next failure says what it was."""
    with open(artifact(f"{name}.stdout"), "wb") as f:
        f.write(stdout or b"")
    with open(artifact(f"{name}.stderr"), "wb") as f:
        f.write(stderr or b"")
    shown = (stderr or b"").decode(errors="replace")
    return f"output kept in {artifact(name)}.stdout and .stderr; stderr:\n{shown[:6000]}"


def as_of(version, table):
    """The entry of `table` for `version`: each entry holds from the version
    that keys it until the next key, so the newest key not above it."""
    return table[max(key for key in table if key <= version)]


def wait_for(condition, timeout, what, interval=0.05):
    """The first true value of condition(). An exception from it means "not
    yet", as a false value does: a server that is still starting may refuse a
    query. Raises TimeoutError, naming `what` and the last such exception,
    once `timeout` (stretched by PATIENCE) has passed."""
    timeout *= PATIENCE
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except Exception as error:
            last_error = error
        if time.monotonic() >= deadline:
            break
        time.sleep(interval)
    raise TimeoutError(f"{what}: not within {timeout:g} s" +
                       (f"; last error: {describe(last_error)}" if last_error else ""))


def spawn(command, **options):
    """Starts `command` in a PID namespace of its own that ends with the test:
    whatever it starts in turn (a bus's activated services, a daemon that
    detaches) dies with it, an abort of the test included."""
    process = subprocess.Popen([*DIES_WITH_TEST, "unshare", "--pid", "--fork", "--kill-child",
                                "--mount-proc", *command], **options)
    process.in_namespace = True
    return process


def stop(process, grace=5.0):
    """Ends a process the test started, and with one from spawn() all in its
    namespace: SIGTERM to the command (not to unshare, which would only pass
    on SIGKILL), then SIGKILL once `grace` seconds have passed."""
    if process.poll() is None:
        with contextlib.suppress(OSError, ValueError, IndexError):
            pid = process.pid
            if getattr(process, "in_namespace", False):
                with open(f"/proc/{pid}/task/{pid}/children") as children:
                    pid = int(children.read().split()[0])
            os.kill(pid, signal.SIGTERM)
        try:
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            process.kill()  # unshare's --kill-child then kills its command
            process.wait()


def stop_all(pids, grace=5.0):
    """Ends processes that are not the test's children, a bus's services say,
    and waits until they are gone: one that saves its state as it ends
    (xfconfd) would otherwise still write in the session's folders."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        pids = [pid for pid in pids if not _gone(pid)]
        for pid in pids:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, sig)
        deadline = time.monotonic() + grace
        while any(not _gone(pid) for pid in pids) and time.monotonic() < deadline:
            time.sleep(0.02)


def _gone(pid):
    """Ended: reaped, or left for its parent (the namespace's first process) to reap."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


@contextlib.contextmanager
def session_folder(prefix):
    """A new folder for a session's per-user folders, taken away once the
    session has ended. Should something still write there then, the failure
    names what it wrote and every process still running, which outlived the
    session that started it."""
    root = tempfile.mkdtemp(prefix=prefix)
    try:
        yield root
    finally:
        try:
            shutil.rmtree(root)
        except OSError as error:
            left = sorted(os.path.relpath(os.path.join(folder, name), root)
                          for folder, dirs, files in os.walk(root) for name in dirs + files)
            raise RuntimeError(f"{error}; written after the session ended: {left}; still "
                               f"running: {running_processes()}") from None


def running_processes():
    """Each process in view but this one, as `pid command line`."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        with contextlib.suppress(OSError):
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
            if int(pid) != os.getpid():
                found.append(f"{pid} {command}")
    return found


def up_to_date_font_cache():
    """The machine's font cache made up to date in the test's own mount
    namespace (its runs and servers see it there): where a font folder
    changed after fontconfig cached it (on Debian 13, the X font packages'
    own index is written as fontconfig's trigger runs, within the same
    second or after it), fontconfig caches it again as a program starts, and
    where the user has no cache folder it may write, it says on stderr that
    it can write no cache: of every program on such a machine, vesk7's box
    or another."""
    system = "/var/cache/fontconfig"
    if not os.path.isdir(system):
        return
    copy = tempfile.mkdtemp(prefix="fontconfig-")
    shutil.copytree(system, copy, dirs_exist_ok=True)
    subprocess.run(["mount", "--bind", copy, system], check=True)
    subprocess.run(["fc-cache"], check=True)


def describe(error):
    """The error's type and message, and what a failed command wrote to stderr."""
    text = f"{type(error).__name__}: {error}"
    stderr = getattr(error, "stderr", None)
    if stderr:
        text += "\n" + (stderr.decode(errors="replace") if isinstance(stderr, bytes) else stderr)
    return text


def headless_env(**extra):
    """The test's environment with no display named, plus `extra`."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(extra)
    return env


@contextlib.contextmanager
def xvfb():
    """A private Xvfb on a display number it picks itself; yields the DISPLAY name.
    -noreset: a server that resets when its last client leaves refuses the
    clients that connect meanwhile, as a desktop's server never does."""
    read_end, write_end = os.pipe()
    log = server_log("Xvfb")
    server = subprocess.Popen(
        [*DIES_WITH_TEST, "Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
         "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=log, stderr=log)
    os.close(write_end)
    try:
        with os.fdopen(read_end) as numbers:
            wait_for(lambda: select.select([numbers], [], [], 0)[0], 30, "Xvfb's display number")
            number = numbers.readline().strip()
        if not number:
            raise RuntimeError(f"Xvfb did not start: exit status {server.wait(10)}"
                               + log_end(log))
        yield ":" + number
    finally:
        stop(server)
        log.close()


def visible_windows(display, title, pid=None):
    """The ids of the mapped windows with exactly this title, of process `pid` if given."""
    # xdotool takes a regular expression: the title's own special characters match themselves.
    pattern = "^" + re.sub(r"([\\.^$|?*+()\[\]{}])", r"\\\1", title) + "$"
    of_pid = ["--pid", str(pid)] if pid else []
    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", *of_pid,
                            "--name", pattern],
                           env=dict(os.environ, DISPLAY=display), capture_output=True, text=True)
    return found.stdout.split()


def find_window(display, title, timeout=30.0, pid=None):
    """The id of a window with exactly this title, of process `pid` if given,
    once it is mapped. Another's, or one of a run that has just ended, is not it."""
    return wait_for(lambda: next(iter(visible_windows(display, title, pid)), None), timeout,
                    f"a window titled {title!r}")


def wait_gone(display, title, timeout):
    """Returns once no visible window has this title."""
    wait_for(lambda: not visible_windows(display, title), timeout,
             f"no window titled {title!r} left", 0.1)


def press(display, window, key):
    """Focuses the window and presses the key through XTEST, as a person would."""
    env = dict(os.environ, DISPLAY=display)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, check=True,
                   capture_output=True, timeout=30)  # --sync waits for ever otherwise
    subprocess.run(["xdotool", "key", key], env=env, check=True)


def wait_exit(process, timeout=10.0):
    """The exit status, or None if the process is still running after `timeout`."""
    try:
        return process.wait(timeout=timeout * PATIENCE)
    except subprocess.TimeoutExpired:
        return None


def read_exactly(pipe, size, timeout=10.0):
    """Up to `size` bytes from a pipe whose writer may still be running."""
    os.set_blocking(pipe.fileno(), False)
    data = b""
    deadline = time.monotonic() + timeout * PATIENCE
    while len(data) < size and time.monotonic() < deadline:
        chunk = pipe.read(size - len(data))
        if chunk:
            data += chunk
        else:
            time.sleep(0.02)
    return data


def start_on_terminal(env, stdout=None, program=VESK7):
    """Starts the program in a new session whose controlling terminal is a
    fresh pseudo-terminal. Returns the process, the terminal's master side, the
    terminal, and its settings from before the start: a quick program may have
    changed them by the time this returns."""
    master, terminal = pty.openpty()
    before = termios.tcgetattr(terminal)

    def take_terminal():
        fcntl.ioctl(terminal, termios.TIOCSCTTY, 0)

    process = subprocess.Popen([program], env=env, stdin=terminal,
                               stdout=terminal if stdout is None else stdout,
                               stderr=subprocess.PIPE, start_new_session=True,
                               preexec_fn=take_terminal)
    return process, master, terminal, before


def read_until(fd, wanted, timeout=10.0):
    """What fd yields, carriage returns dropped, until `wanted` shows or time runs out."""
    seen = b""
    deadline = time.monotonic() + timeout * PATIENCE
    while wanted not in seen and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk.replace(b"\r", b"")
    return seen


def send_close_request(display, window):
    """Asks the window to close with WM_DELETE_WINDOW, as a window manager does."""
    import Xlib.display  # only here: the benchmarks share this module without it
    import Xlib.protocol.event
    import Xlib.X
    connection = Xlib.display.Display(display)
    try:
        target = connection.create_resource_object("window", int(window))
        request = Xlib.protocol.event.ClientMessage(
            window=target, client_type=connection.intern_atom("WM_PROTOCOLS"),
            data=(32, [connection.intern_atom("WM_DELETE_WINDOW"), Xlib.X.CurrentTime, 0, 0, 0]))
        target.send_event(request, event_mask=Xlib.X.NoEventMask)
        # Answered once the server has handled the request. Closed right
        # behind it, as flush() leaves it, the connection now and then ends
        # before the server has, and the request is lost with it.
        connection.sync()
    finally:
        connection.close()


def selection_owner(display, selection):
    """The window that owns the X selection, 0 for none."""
    import Xlib.display  # only here, as above
    connection = Xlib.display.Display(display)
    try:
        owner = connection.get_selection_owner(connection.intern_atom(selection))
        return owner.id if hasattr(owner, "id") else int(owner)
    finally:
        connection.close()


@contextlib.contextmanager
def message_bus(env, config="--session", *options, run_as=(), log=None):
    """A dbus-daemon of the test's own, with `config` (--session, or
    --config-file=FILE) and `options`; `run_as` prefixes the daemon's command
    (setpriv and its options). Yields its address; what it starts inherits
    `env`. In the test's PID namespace, not one of its own: the settings
    portal it starts looks its callers up in /proc. Its output, and that of
    the services it starts, goes to `log`, else to a server_log of its own."""
    read_end, write_end = os.pipe()
    with contextlib.ExitStack() as own:
        log = log or own.enter_context(server_log("dbus-daemon"))
        # The user first: a change of user clears the signal on the parent's death.
        bus = subprocess.Popen([*run_as, *DIES_WITH_TEST, "dbus-daemon", config, *options,
                                "--nofork", f"--print-address={write_end}"],
                               pass_fds=(write_end,), env=env, stdin=subprocess.DEVNULL,
                               stdout=log, stderr=log)
        os.close(write_end)
        address = ""
        try:
            with os.fdopen(read_end) as addresses:
                ready = select.select([addresses], [], [], 30)[0]
                address = addresses.readline().strip() if ready else ""
            if not address:
                status = f"exit status {bus.wait(10)}" if ready else "no address in 30 s"
                raise RuntimeError(f"dbus-daemon {config} did not start: {status}"
                                   + log_end(log))
            yield address
        finally:
            started = served_by(address) if address else []
            stop(bus)
            stop_all(started)


def served_by(address):
    """The processes of a bus's session: those it started (DBUS_STARTER_ADDRESS),
    and those told of it as their session bus, the services' own children
    among them. dbus-daemon's services are not its children: they are left
    to the namespace's first process as they start."""
    wanted = {f"DBUS_STARTER_ADDRESS={address}".encode(),
              f"DBUS_SESSION_BUS_ADDRESS={address}".encode()}
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        with contextlib.suppress(OSError):
            with open(f"/proc/{pid}/environ", "rb") as environ:
                if wanted & set(environ.read().split(b"\0")) and int(pid) != os.getpid():
                    found.append(int(pid))
    return found


@contextlib.contextmanager
def session_bus(env):
    """A session bus of the test's own, which starts the services installed
    on the machine when asked for them, as a desktop's does. Yields `env`
    with its address."""
    try:
        with message_bus(env) as address:
            yield dict(env, DBUS_SESSION_BUS_ADDRESS=address)
    finally:
        if env.get("XDG_RUNTIME_DIR"):
            _unmount_under(env["XDG_RUNTIME_DIR"])


def _unmount_under(folder):
    """Lifts what the session mounted under its folder, so that the folder can
    go: the document portal's FUSE file system in the runtime folder, which
    outlives the portal broken when the bus ends first."""
    with open("/proc/self/mountinfo") as mounts:
        points = [line.split()[4] for line in mounts]
    for point in points:
        if point.startswith(folder.rstrip("/") + "/"):
            # It may go by itself meanwhile, as its portal exits: "not mounted".
            subprocess.run(["umount", "--lazy", point], stderr=subprocess.DEVNULL)


def x_screenshot(display, path, window="root"):
    """A PNG of the X screen, or of one window and what lies over it."""
    subprocess.run(["import", "-display", display, "-window", str(window), path], check=True)


def crop(png, rect, path):
    """The part `rect` ({x, y, width, height}) of a picture, saved at `path`."""
    geometry = f"{rect['width']}x{rect['height']}+{rect['x']}+{rect['y']}"
    subprocess.run(["convert", png, "-crop", geometry, "+repage", path], check=True)


def read_text(png, rect=None, column=False):
    """The lines of text that OCR reads in `rect` of the picture, or in all
    of it: turned dark on white by its own ground (see text_on_white), and
    enlarged three times, as the dialog's small type reads reliably only then.
    `column`: read as one column of lines, without OCR's own analysis of the
    layout, which takes a framed, tinted button (Breeze's) for a picture and
    leaves its word out."""
    from PIL import Image  # here, for the tests that read no text run without it

    with Image.open(png) as picture:
        region = picture.convert("RGBA")
    if rect:
        region = region.crop((rect["x"], rect["y"], rect["x"] + rect["width"],
                              rect["y"] + rect["height"]))
    ready = without_rules(text_on_white(region))
    with tempfile.NamedTemporaryFile(suffix=".png") as enlarged:
        ready.resize((ready.width * 3, ready.height * 3), Image.LANCZOS).save(enlarged.name)
        layout = ["--psm", "4"] if column else []
        text = tesseract(enlarged.name, "stdout", *layout)
    return [line.strip() for line in text.splitlines() if line.strip()]


def tesseract(*args):
    """What tesseract prints, run with `args`, on one thread. Its OpenMP
    threads, one a core, wait for each other at every line they read: beside
    other jobs (the suite itself at -j15) a box's few lines then took half a
    minute to read instead of a third of a second, longer than a wait for
    the box to show. One thread reads the same, and at once."""
    return subprocess.run(["tesseract", *args], env=dict(os.environ, OMP_THREAD_LIMIT="1"),
                          capture_output=True, text=True, check=True).stdout


def text_on_white(region):
    """A region with one ground (a title bar, a box), in grey as OCR reads it
    best: the ground white and the text black, at full contrast. The ground
    is the median of its opaque pixels, and fills what is see-through (the
    corners and shadow of a window shot alone); the text is the side of the
    ground that reaches farther, light or dark, and what lies beyond the
    ground on the other side (a light title's dark shadow) turns white. The
    contrast matters as much as the polarity: Openbox's title, white on a
    light blue, reads as nothing with that blue left mid-grey."""
    from PIL import ImageOps, ImageStat

    grey, opaque = region.convert("L"), region.getchannel("A")
    ground = ImageStat.Stat(grey, opaque).median[0]
    grey.paste(ground, mask=ImageOps.invert(opaque))
    darkest, lightest = grey.getextrema()
    text = lightest if lightest - ground > ground - darkest else darkest
    if text == ground:
        return grey  # nothing on the ground
    return grey.point(lambda v: max(0, min(255, round(255 * (v - text) / (ground - text)))))


# Dark (below mid-grey) as b"1", light as b"0".
_DARK = bytes(b"1"[0] if value < 128 else b"0"[0] for value in range(256))


def without_rules(grey):
    """The dark-on-white region with its horizontal rules turned white: rows
    dark without a break over half its width, such as the outline of a
    button (MATE's theme draws one around the focused OK), in which OCR
    takes the whole button for a picture and leaves out the word inside.
    No letter is that wide."""
    width = grey.width
    rows = grey.tobytes().translate(_DARK)
    for y in range(grey.height):
        if b"1" * (width // 2 + 1) in rows[y * width:(y + 1) * width]:
            grey.paste(255, (0, y, width, y + 1))
    return grey


def reads_as(read, expected):
    """Whether the lines OCR read are the lines expected, each compared
    without its spaces: OCR tells a narrow space from none unreliably (with
    Noto Sans, the dialog's default type on Debian 13, "U R WINNER" reads as
    "U RWINNER"). Every other character, and the lines as they fall, must
    match; the text's bytes, spaces included, are checked where the program
    hands them over (the unit tests, the accessibility tree)."""
    def unspaced(lines):
        return ["".join(line.split()) for line in lines]

    return unspaced(read) == unspaced(expected)


@contextlib.contextmanager
def installed_prefix():
    """vesk7 installed as its package installs it (program, desktop entry,
    icons) under a private prefix that any user can read, a desktop run as
    another included; yields the prefix."""
    with tempfile.TemporaryDirectory(prefix="vesk7-prefix-") as root:
        os.chmod(root, 0o755)
        prefix = os.path.join(root, "prefix")
        subprocess.run(["cmake", "--install", os.path.dirname(VESK7), "--prefix", prefix],
                       check=True, capture_output=True)
        yield prefix
