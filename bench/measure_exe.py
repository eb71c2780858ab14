#!/usr/bin/env python3
"""Measures the real Tiverlank.exe under Wine against the floor program, in one run.

Usage (after scripts/test.sh has built build/win32):  python3 bench/measure_exe.py [seconds]

Prints, for both programs: CPU time kept open for 20 s, time from launch to the first
uptime caption, peak resident memory (VmHWM of the Wine process), and the ratios; and
the executable's size. Each program runs alone, in the test suite's Wine prefix and Xvfb.
"""
import os
import re
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "win32"
ENV = dict(os.environ, WINEPREFIX=str(BUILD / "wineprefix"), DISPLAY=":57", WINEDEBUG="-all")
PROBE = BUILD / "tests" / "probe.exe"
CAPTION = re.compile(r"^([0-9]+days? \+ )?[0-9]+:[0-9]{2} [0-9]{2}\.[0-9]{2}$")
TICKS = os.sysconf("SC_CLK_TCK")


def titles():
    out = subprocess.run(["wine", str(PROBE), "windows"], env=ENV, capture_output=True, timeout=20).stdout
    return [line.split("\t")[13] for line in out.decode("utf-8", "replace").splitlines()
            if line.count("\t") >= 14 and line.split("\t")[3] == "1"]


def measure(exe, args, is_caption, seconds):
    started = time.monotonic()
    process = subprocess.Popen(["wine", str(exe), *args], env=ENV, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    first_caption = None
    while time.monotonic() - started < 20 and first_caption is None:
        if any(is_caption(t) for t in titles()):
            first_caption = time.monotonic() - started
    time.sleep(max(0.0, seconds - (time.monotonic() - started)))
    with open(f"/proc/{process.pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / TICKS
    status = Path(f"/proc/{process.pid}/status").read_text()
    peak_kib = int(re.search(r"VmHWM:\s+(\d+)", status).group(1))
    process.kill()
    process.wait()
    return cpu, first_caption, peak_kib


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 20.0
    subprocess.run(["bash", str(ROOT / "tests" / "wine" / "session.sh"), "start"], env=ENV, check=True)
    try:
        tiverlank = measure(BUILD / "Tiverlank.exe", ["/noclose"], lambda t: bool(CAPTION.match(t)), seconds)
        floor = measure(BUILD / "bench" / "floor.exe", [], lambda t: t.isdigit(), seconds)
    finally:
        subprocess.run(["bash", str(ROOT / "tests" / "wine" / "session.sh"), "stop"], env=ENV)
    print(f"kept open {seconds:.0f} s          Tiverlank.exe   floor.exe   ratio")
    print(f"CPU time (s)             {tiverlank[0]:13.2f}   {floor[0]:9.2f}   {tiverlank[0] / max(floor[0], 0.01):5.2f}")
    print(f"launch to first caption  {tiverlank[1]:13.2f}   {floor[1]:9.2f}   {tiverlank[1] / floor[1]:5.2f}")
    print(f"peak resident (KiB)      {tiverlank[2]:13d}   {floor[2]:9d}   {tiverlank[2] / floor[2]:5.2f}")
    print(f"Tiverlank.exe size: {(BUILD / 'Tiverlank.exe').stat().st_size} bytes")


if __name__ == "__main__":
    main()
