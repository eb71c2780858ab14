#!/usr/bin/env python3
"""CPU time of the native tiverlank kept open against a minimal GTK window that sets its
title every 10 ms, both for the same time on an Openbox desktop of their own, interleaved:
tiverlank, then the floor, round after round, so drift on a shared machine falls on both
alike. The floor's title is drawn by the window manager, tiverlank's by itself, so the
window manager's CPU time over each run is given too, and the sums compared. Medians.

On sway (`sway-wayland`) the program is a layer surface and the floor an ordinary Wayland
window, and the compositor's CPU time is given in the window manager's place.

Usage (after scripts/test.sh has built build/native):
    python3 bench/measure_linux.py [seconds per run, 20] [rounds, 3] [desktop, openbox]
"""
import os
import statistics
import subprocess
import sys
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


def cpu_seconds(desktop, command, seconds):
    """The program's CPU time, and the window manager's over the same time."""
    manager = desktop.processes[-1].pid
    manager_before = cpu_of(manager)
    process = subprocess.Popen(command, env=desktop.env, cwd=BUILD, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    ours = cpu_of(process.pid)
    managers = cpu_of(manager) - manager_before
    process.terminate()
    process.wait()
    return ours, managers


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 20.0
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    desktop_name = sys.argv[3] if len(sys.argv) > 3 else "openbox"
    programs = {"tiverlank": [str(BUILD / "tiverlank"), "/noclose"], "floor_gtk": [str(BUILD / "bench" / "floor_gtk")]}
    runs = {name: [] for name in programs}
    desktop = Desktop(desktop_name)
    try:
        for _ in range(rounds):
            for name, command in programs.items():
                runs[name].append(cpu_seconds(desktop, command, seconds))
    finally:
        desktop.stop()
    medians = {name: (statistics.median(r[0] for r in got), statistics.median(r[1] for r in got))
               for name, got in runs.items()}
    print(f"on {desktop_name}, kept open {seconds:.0f} s, {rounds} interleaved rounds, median CPU seconds"
          f"      program  window manager   sum")
    for name, (program, manager) in medians.items():
        print(f"{name:62}{program:8.2f}{manager:16.2f}{program + manager:6.2f}")
    ours, floor = medians["tiverlank"], medians["floor_gtk"]
    print(f"ratio, program alone {ours[0] / max(floor[0], 0.01):.2f} (target 1.5); "
          f"with the window manager {sum(ours) / max(sum(floor), 0.01):.2f} (target 1.10)")


if __name__ == "__main__":
    main()
