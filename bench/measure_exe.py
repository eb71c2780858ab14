#!/usr/bin/env python3
"""Measures the real Tiverlank.exe under Wine against the floor program, interleaved.

Usage (from a fresh clone too; it sets up and builds what it needs):  python3 bench/measure_exe.py [seconds] [rounds]

Each round runs Tiverlank.exe, then the floor program (bench/floor.cpp, a bare window that
sets its title every 10 ms to a caption of the program's form and length), then the next round, so drift on a shared machine falls on both
alike. Each run measures the time from launch to its first caption, then keeps the program
open for `seconds` and reads its CPU time and peak resident memory (VmHWM of the Wine process).
Prints the median of each figure and the ratios. Runs in a Wine prefix and on a display of its
own. Measures the shipped build/win32/Tiverlank.exe, or the 64-bit build of the same sources where this machine runs i386 code only through an emulator (bench/wine_tree.py).
"""
import os
import re
import statistics
import subprocess
import sys
import time
from pathlib import Path

import wine_tree
from wine_tree import ENV, FLOOR, PROBE, ROOT, TIVERLANK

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


def run_once(exe, args, caption_kind, seconds):
    """Launch to first caption (s), CPU time kept open (s), peak resident memory (KiB)."""
    took, process = launch(exe, args, caption_kind)
    time.sleep(seconds)
    with open(f"/proc/{process.pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / TICKS
    status = Path(f"/proc/{process.pid}/status").read_text()
    peak_kib = int(re.search(r"VmHWM:\s+(\d+)", status).group(1))
    end(process)
    return took, cpu, peak_kib


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 20.0
    rounds = max(5, int(sys.argv[2]) if len(sys.argv) > 2 else 5)
    wine_tree.build()
    wine_tree.start_session()
    programs = {"Tiverlank.exe": (TIVERLANK, ["/noclose"], "uptime"), "floor.exe": (FLOOR, [], "uptime")}
    results = {name: [] for name in programs}
    try:
        for _ in range(rounds):
            for name, (exe, args, kind) in programs.items():
                results[name].append(run_once(exe, args, kind, seconds))
    finally:
        wine_tree.stop_session()
    medians = {name: [statistics.median(r[i] for r in runs) for i in range(3)] for name, runs in results.items()}
    t, f = medians["Tiverlank.exe"], medians["floor.exe"]
    if wine_tree.EMULATED:
        why = ("the 64-bit build of the same sources: this machine runs i386 code only through qemu, "
               "and timing the shipped 32-bit exe would time the emulator")
    else:
        why = "the shipped 32-bit exe, built the same way as the floor"
    print(f"Measured {TIVERLANK.relative_to(ROOT)}: {why}.")
    print(f"{rounds} interleaved rounds, kept open {seconds:.0f} s; medians")
    print(f"{'':28}{'Tiverlank.exe':>14}{'floor.exe':>12}{'ratio':>8}")
    print(f"{'launch to first caption (s)':28}{t[0]:14.3f}{f[0]:12.3f}{t[0] / f[0]:8.2f}")
    print(f"{'CPU time kept open (s)':28}{t[1]:14.2f}{f[1]:12.2f}{t[1] / max(f[1], 0.01):8.2f}")
    print(f"{'peak resident (KiB)':28}{t[2]:14.0f}{f[2]:12.0f}{t[2] / f[2]:8.2f}")
    shipped = ROOT / "build" / "win32" / "Tiverlank.exe"
    size = shipped.stat().st_size
    print(f"The shipped {shipped.relative_to(ROOT)}: {size} bytes ({'within' if size <= 131072 else 'over'} 128 KiB)"
          + (f"; the measured one: {TIVERLANK.stat().st_size} bytes" if TIVERLANK != shipped else ""))


if __name__ == "__main__":
    main()
