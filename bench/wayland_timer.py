"""map_timer's counterpart on sway: the time from exec until a program's first
window is mapped, read from the compositor's own "new window" event, and the
program's peak memory once Enter has ended it, and how many libraries of a GL
driver it had mapped with its window open (as map_timer counts them)."""
import json
import os
import socket
import struct
import subprocess
import time

from gl_driver import gl_drivers  # the tests' own, on the path measure.py gives

MAGIC = b"i3-ipc"
SUBSCRIBE = 2


def _read(connection, size):
    data = b""
    while len(data) < size:
        chunk = connection.recv(size - len(data))
        if not chunk:
            raise RuntimeError("sway closed its IPC socket")
        data += chunk
    return data


def _message(connection):
    length, _ = struct.unpack("=II", _read(connection, len(MAGIC) + 8)[len(MAGIC):])
    return json.loads(_read(connection, length))


def _subscribe(env):
    connection = socket.socket(socket.AF_UNIX)
    connection.connect(env["SWAYSOCK"])
    payload = b'["window"]'
    connection.sendall(MAGIC + struct.pack("=II", len(payload), SUBSCRIBE) + payload)
    if not _message(connection).get("success"):
        raise RuntimeError("sway refused the subscription")
    return connection


def time_box(env, command, timeout=30.0):
    """Milliseconds from exec to the window's map, the peak resident memory
    in KiB, and how many of a GL driver's libraries were mapped with the
    window open, of `command` run on sway's display in `env`."""
    with _subscribe(env) as events:
        events.settimeout(timeout)
        null = [(os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_RDWR, 0) for fd in (0, 1, 2)]
        started = time.monotonic()
        pid = os.posix_spawnp(command[0], command, env, file_actions=null)
        try:
            while True:
                event = _message(events)
                if event.get("change") == "new" and event["container"].get("pid") == pid:
                    mapped = (time.monotonic() - started) * 1000
                    break
        except BaseException:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            raise
    # As map_timer does: let the first frame finish, then press Enter.
    time.sleep(0.3)
    gl = len(gl_drivers(pid))
    subprocess.run(["wtype", "-k", "Return", "-k", "F24"], env=env, check=True)
    deadline = time.monotonic() + timeout
    while (ended := os.wait4(pid, os.WNOHANG))[0] == 0:
        if time.monotonic() > deadline:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            raise RuntimeError(f"{command[0]} did not end after Enter")
        time.sleep(0.01)
    _, status, usage = ended
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        raise RuntimeError(f"{command[0]} did not end with status 0 after Enter")
    return mapped, usage.ru_maxrss, gl
