#!/usr/bin/env python3
"""CPU time of the native tiverlank kept open against a minimal GTK window that sets its
title every 10 ms, both for the same time on an Openbox desktop of their own, in one run.
The floor's title is drawn by the window manager, tiverlank's by itself, so the window
manager's CPU time over each run is given too, and the sums compared.

Usage (after scripts/test.sh has built build/native):  python3 bench/measure_linux.py [seconds]
"""
import os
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
    desktop = Desktop("openbox")
    try:
        ours = cpu_seconds(desktop, [str(BUILD / "tiverlank"), "/noclose"], seconds)
        floor = cpu_seconds(desktop, [str(BUILD / "bench" / "floor_gtk")], seconds)
    finally:
        desktop.stop()
    print(f"kept open {seconds:.0f} s, CPU seconds      program  window manager   sum")
    for name, (program, manager) in (("tiverlank", ours), ("floor_gtk", floor)):
        print(f"{name:32}{program:8.2f}{manager:16.2f}{program + manager:6.2f}")
    print(f"ratio, program alone {ours[0] / max(floor[0], 0.01):.2f}; "
          f"with the window manager {sum(ours) / max(sum(floor), 0.01):.2f}")


if __name__ == "__main__":
    main()
