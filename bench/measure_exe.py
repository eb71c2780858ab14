#!/usr/bin/env python3
"""Measures the real Tiverlank.exe under Wine against the floor program, in one run.

Usage (after scripts/test.sh has built build/win32):  python3 bench/measure_exe.py [seconds] [launches]

Prints, for both programs: CPU time kept open for 20 s, time from launch to the first
uptime caption (the median of several launches), peak resident memory (VmHWM of the Wine process), and the ratios; and
the executable's size. Each program runs alone, in the test suite's Wine prefix and Xvfb.
"""
import os
import re
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "win32"
ENV = dict(os.environ, WINEPREFIX=str(BUILD / "wineprefix"), DISPLAY=":57", WINEDEBUG="-all",
           TIVERLANK_PROBE=str(BUILD / "tests" / "probe.exe"))
PROBE = BUILD / "tests" / "probe.exe"
TICKS = os.sysconf("SC_CLK_TCK")


def launch(exe, args, caption_kind):
    """Seconds from launch to the first caption, and the running process."""
    # The probe watches from inside Wine, polling every millisecond, and says the moment it sees the caption.
    watcher = subprocess.Popen(["wine", str(PROBE), "watch", caption_kind, "20000"], env=ENV,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    assert watcher.stdout.readline().strip() == b"ready"
    started = time.monotonic()
    process = subprocess.Popen(["wine", str(exe), *args], env=ENV, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    assert watcher.stdout.readline().strip() == b"seen"
    seconds = time.monotonic() - started
    watcher.wait()
    return seconds, process


def end(process):
    process.kill()
    process.wait()
    time.sleep(0.5)


def measure(exe, args, caption_kind, seconds, launches):
    times = []
    for _ in range(launches):
        took, process = launch(exe, args, caption_kind)
        times.append(took)
        end(process)
    _, process = launch(exe, args, caption_kind)
    time.sleep(seconds)
    with open(f"/proc/{process.pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / TICKS
    status = Path(f"/proc/{process.pid}/status").read_text()
    peak_kib = int(re.search(r"VmHWM:\s+(\d+)", status).group(1))
    end(process)
    return cpu, statistics.median(times), peak_kib


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 20.0
    launches = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    subprocess.run(["bash", str(ROOT / "tests" / "wine" / "session.sh"), "start"], env=ENV, check=True)
    try:
        tiverlank = measure(BUILD / "Tiverlank.exe", ["/noclose"], "uptime", seconds, launches)
        floor = measure(BUILD / "bench" / "floor.exe", [], "digits", seconds, launches)
    finally:
        subprocess.run(["bash", str(ROOT / "tests" / "wine" / "session.sh"), "stop"], env=ENV)
    print(f"kept open {seconds:.0f} s          Tiverlank.exe   floor.exe   ratio")
    print(f"CPU time (s)             {tiverlank[0]:13.2f}   {floor[0]:9.2f}   {tiverlank[0] / max(floor[0], 0.01):5.2f}")
    print(f"launch to caption (median of {launches})".ljust(25) + f"{tiverlank[1]:13.2f}   {floor[1]:9.2f}   {tiverlank[1] / floor[1]:5.2f}")
    print(f"peak resident (KiB)      {tiverlank[2]:13d}   {floor[2]:9d}   {tiverlank[2] / floor[2]:5.2f}")
    print(f"Tiverlank.exe size: {(BUILD / 'Tiverlank.exe').stat().st_size} bytes")


if __name__ == "__main__":
    main()
