#!/usr/bin/env python3
"""CPU time of the native tiverlank kept open against a minimal GTK window that sets its
title every 10 ms, both for the same time in Xvfb with Openbox, in one run.

Usage (after scripts/test.sh has built build/native):  python3 bench/measure_linux.py [seconds]
"""
import os
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "native"
ENV = dict(os.environ, DISPLAY=":59")
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(command, seconds):
    process = subprocess.Popen(command, env=ENV, cwd=BUILD, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    fields = Path(f"/proc/{process.pid}/stat").read_text().rsplit(")", 1)[1].split()
    process.terminate()
    process.wait()
    return (int(fields[11]) + int(fields[12])) / TICKS


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 20.0
    session = ["bash", str(ROOT / "tests" / "linux" / "session.sh")]
    subprocess.run(session + ["start"], env=ENV, check=True)
    try:
        ours = cpu_seconds([str(BUILD / "tiverlank"), "/noclose"], seconds)
        floor = cpu_seconds([str(BUILD / "bench" / "floor_gtk")], seconds)
    finally:
        subprocess.run(session + ["stop"], env=ENV)
    print(f"kept open {seconds:.0f} s: tiverlank {ours:.2f} s CPU, floor_gtk {floor:.2f} s CPU, "
          f"ratio {ours / max(floor, 0.01):.2f}")


if __name__ == "__main__":
    main()
