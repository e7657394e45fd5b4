"""What the session benchmarks share: a private environment on a display,
and boxes counted by callgrind and timed by map_timer, in alternating rounds."""
import os
import platform
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import stop, wait_exit  # noqa: E402  the tests' own helpers


def private_env(display, root):
    """Every per-user folder under `root`, the host's desktop left out."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("XDG_", "DBUS_", "WAYLAND_", "AT_SPI_", "GTK_", "GDK_", "GSK_"))}
    env.update(DISPLAY=display, HOME=root)
    for name in ("XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"):
        env[name] = os.path.join(root, name.lower())
        os.makedirs(env[name], mode=0o700)
    return env


def instructions(map_timer, env, command):
    """From exec until Enter has dismissed the box, counted by callgrind; a
    failure says what map_timer and valgrind said."""
    with tempfile.NamedTemporaryFile(suffix=".callgrind") as out, \
            tempfile.NamedTemporaryFile(suffix=".log") as log:
        run = subprocess.run([map_timer, "--", "valgrind", "--tool=callgrind",
                              f"--log-file={log.name}", f"--callgrind-out-file={out.name}",
                              *command], env=env, capture_output=True, text=True)
        summary = re.search(rb"^summary: (\d+)", out.read(), re.M)
        if run.returncode != 0 or not summary:
            raise RuntimeError(f"{command[0]} under callgrind: status {run.returncode}, "
                               f"{run.stderr}{log.read().decode(errors='replace')[-2000:]}")
        return int(summary.group(1))


def mapped(map_timer, env, command):
    """Milliseconds from exec to the window mapped, and peak memory in KiB."""
    out = subprocess.run([map_timer, "--", *command], env=env, check=True,
                         capture_output=True, text=True).stdout.split()
    return float(out[0]), int(out[2])


def measure(map_timer, boxes, envs, runs, counts=2):
    """Each box (name: command) counted `counts` times, then timed `runs`
    times, alternating, after one untimed round (the first GTK program on a
    new X server probes OpenGL for all that follow). Each box's lowest count,
    median milliseconds to map and median peak memory in KiB."""
    for name, command in boxes.items():
        mapped(map_timer, envs[name], command)
    lowest = {name: min(instructions(map_timer, envs[name], command) for _ in range(counts))
              for name, command in boxes.items()}
    times = {name: [] for name in boxes}
    names = list(boxes)
    for run in range(runs):
        # Each round starts with the next box, so that none always follows the same one.
        for name in names[run % len(names):] + names[:run % len(names)]:
            times[name].append(mapped(map_timer, envs[name], boxes[name]))
            time.sleep(0.1)
    return {name: (lowest[name], statistics.median(t for t, _ in values),
                   statistics.median(m for _, m in values))
            for name, values in times.items()}


def end_by_return(desktop, box, command):
    """Presses Return in the desktop, and checks that the box's process ended
    with status 0; it is stopped however that goes."""
    try:
        desktop.press("Return")
        status = wait_exit(box, 20)
        if status != 0:
            raise RuntimeError(f"{command[0]} ended by Return with status {status}")
    finally:
        stop(box)


def print_tables(results, vesk7s, targets, release, packages, runs):
    """The figures of each box, then each vesk7's ratios to the others with
    the targets (name, or (vesk7, name) for one vesk7 alone: (text,
    met(count, ms, kib))), as Markdown tables."""
    with open("/proc/cpuinfo") as info:
        cpu = next((line.split(":", 1)[1].strip() for line in info
                    if line.startswith("model name")), platform.processor())
    print(f"Run on {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, {release}, {cpu}, "
          f"{os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}; {packages}; {runs} "
          "alternating runs of each box for the times and memory, the lower of two counts.\n")
    print("| box | instructions | exec to map (median) | peak memory (median) |")
    print("| --- | --- | --- | --- |")
    for name, (count, ms, kib) in results.items():
        print(f"| {name} | {count / 1e6:.1f} M | {ms:.1f} ms | {kib / 1024:.1f} MiB |")
    print("\n| box | against | instructions | time to map | memory | target | |")
    print("| --- | --- | --- | --- | --- | --- | --- |")
    for vesk7 in vesk7s:
        for name, figures in results.items():
            if name == vesk7:
                continue
            ratios = [mine / theirs for mine, theirs in zip(results[vesk7], figures)]
            target, met = targets.get((vesk7, name), targets.get(name, ("(shown only)", None)))
            verdict = "" if met is None else ("met" if met(*ratios) else "MISSED")
            print(f"| {vesk7} | {name} | " + " | ".join(f"{r:.3f}x" for r in ratios)
                  + f" | {target} | {verdict} |")
