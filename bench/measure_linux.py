#!/usr/bin/env python3
"""CPU time an hour of the native tiverlank kept open, against a minimal GTK window that sets its
title every 10 ms and, where given, an earlier build of tiverlank: each for the same time on one
desktop, interleaved (one program, then the next, round after round), so drift on a shared
machine falls on all alike. Beside each program's own time, the display server's and the window
manager's over the same run, and the sum: what the whole desktop spends on it. Medians, scaled to
an hour. The floor's title is drawn by the window manager, tiverlank's by itself.

On sway (`sway-wayland`) the program is a layer surface, the floor an ordinary Wayland window,
and the compositor is both server and window manager: its time is given once, as the server's.

Usage (after scripts/test.sh has built build/native):
    python3 bench/measure_linux.py [seconds per run, 20] [rounds, 3] [desktop, openbox] [earlier tiverlank]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "linux"))
from desktops import Desktop  # noqa: E402

BUILD = ROOT / "build" / "native"
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_of(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def cpu_seconds(desktop, command, seconds, cwd):
    """The program's CPU time, the server's and the window manager's over the same time."""
    others = [desktop.processes[0].pid, desktop.processes[-1].pid]
    if others[0] == others[1]:
        others = others[:1]
    before = [cpu_of(pid) for pid in others]
    process = subprocess.Popen(command, env=desktop.env, cwd=cwd, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    ours = cpu_of(process.pid)
    theirs = [cpu_of(pid) - was for pid, was in zip(others, before)]
    process.terminate()
    process.wait()
    return [ours, *theirs]


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 20.0
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    desktop_name = sys.argv[3] if len(sys.argv) > 3 else "openbox"
    earlier = sys.argv[4] if len(sys.argv) > 4 else None
    # Each build in a folder of its own, so that each reads and writes a settings file of its own.
    work = Path(tempfile.mkdtemp(prefix="tiverlank-measure-"))
    builds = {"tiverlank": BUILD / "tiverlank"}
    if earlier:
        builds["earlier tiverlank"] = Path(earlier).resolve()
    programs = {}
    for number, (name, path) in enumerate(builds.items()):
        folder = work / str(number)
        folder.mkdir()
        shutil.copy(path, folder / "tiverlank")
        programs[name] = ([str(folder / "tiverlank"), "/noclose"], folder)
    programs["floor_gtk"] = ([str(BUILD / "bench" / "floor_gtk")], work)
    runs = {name: [] for name in programs}
    desktop = Desktop(desktop_name)
    try:
        for _ in range(rounds):
            for name, (command, cwd) in programs.items():
                runs[name].append(cpu_seconds(desktop, command, seconds, cwd))
    finally:
        desktop.stop()
        shutil.rmtree(work, ignore_errors=True)
    hour = 3600 / seconds
    medians = {name: [statistics.median(run[i] for run in got) * hour for i in range(len(got[0]))]
               for name, got in runs.items()}
    columns = ["program", "server", "window manager"][:len(next(iter(medians.values())))]
    print(f"on {desktop_name}, {rounds} interleaved rounds of {seconds:.0f} s; median CPU seconds an hour")
    print(f"{'':20}" + "".join(f"{c:>16}" for c in columns) + f"{'sum':>10}")
    for name, figures in medians.items():
        print(f"{name:20}" + "".join(f"{f:16.0f}" for f in figures) + f"{sum(figures):10.0f}")
    ours, floor = medians["tiverlank"], medians["floor_gtk"]
    print(f"against the floor: program {ours[0] / max(floor[0], 0.01):.2f}, "
          f"whole desktop {sum(ours) / max(sum(floor), 0.01):.2f}")
    if earlier:
        was = medians["earlier tiverlank"]
        print(f"against the earlier build: program {ours[0] / max(was[0], 0.01):.2f}, "
              f"whole desktop {sum(ours) / max(sum(was), 0.01):.2f}")


if __name__ == "__main__":
    main()
