#!/usr/bin/env python3
"""Keeps the native tiverlank open on a desktop of its own (Openbox; or sway, where it is a layer
surface) and reports what it costs: CPU seconds used, and resident memory after the first 10 s,
every tenth of the time and at the end; the display server's too, which holds what the program
draws from on X11.

Usage (after scripts/test.sh has built build/native):
    python3 bench/soak_linux.py [seconds, 3600] [program, build/native/tiverlank] [desktop, openbox]
"""
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

from measure_linux import BUILD, Desktop, cpu_of


def resident_kib(pid):
    return int(re.search(r"VmRSS:\s+(\d+)", Path(f"/proc/{pid}/status").read_text()).group(1))


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 3600.0
    program = sys.argv[2] if len(sys.argv) > 2 else str(BUILD / "tiverlank")
    desktop_name = sys.argv[3] if len(sys.argv) > 3 else "openbox"
    desktop = Desktop(desktop_name)
    try:
        # A copy of its own, beside which it keeps its settings.
        copy = desktop.home / "tiverlank"
        shutil.copy(program, copy)
        process = subprocess.Popen([str(copy), "/noclose"], env=desktop.env, cwd=desktop.home,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        server = desktop.processes[0].pid
        time.sleep(10)
        start = (cpu_of(process.pid), resident_kib(process.pid))
        server_start = resident_kib(server)
        samples, server_samples = [], []
        for _ in range(10):
            time.sleep(max(0.0, (seconds - 10) / 10))
            samples.append(resident_kib(process.pid))
            server_samples.append(resident_kib(server))
        end = (cpu_of(process.pid), samples[-1])
        process.terminate()
        process.wait()
    finally:
        desktop.stop()
    print(f"{program}, kept open {seconds:.0f} s on {desktop_name}")
    print(f"CPU seconds: {start[0]:.2f} after 10 s, {end[0]:.2f} at the end "
          f"({(end[0] - start[0]) / max(seconds - 10, 1) * 3600:.0f} s an hour)")
    print(f"resident memory: {start[1]} KiB after 10 s, {end[1]} KiB at the end; "
          f"every tenth of the time: {' '.join(str(kib) for kib in samples)} KiB")
    print(f"the display server's: {server_start} KiB after 10 s; "
          f"every tenth of the time: {' '.join(str(kib) for kib in server_samples)} KiB")


if __name__ == "__main__":
    main()
