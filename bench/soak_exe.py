#!/usr/bin/env python3
"""Keeps the real Tiverlank.exe open under Wine for a while and samples what it holds.

Usage (from a fresh clone too; it sets up and builds what it needs):  python3 bench/soak_exe.py [seconds] [every]

Prints, every `every` seconds (default: 300 s, every 30 s), what the program holds: from the
Windows side (the test probe) its working set and, where Wine reports them, its handle count
and GDI and USER objects; from the Linux side the Wine process's open descriptors and resident
memory. Then the change from the first sample to the last.
"""
import os
import subprocess
import sys
import time

import wine_tree
from wine_tree import ENV, PROBE, TIVERLANK


def wine_probe(*args):
    return subprocess.run(["wine", str(PROBE), *args], env=ENV, capture_output=True, timeout=30).stdout.decode()


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 300
    every = float(sys.argv[2]) if len(sys.argv) > 2 else 30
    wine_tree.build()
    wine_tree.start_session()
    program = subprocess.Popen(["wine", str(TIVERLANK), "/noclose"], env=ENV,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        pid = None
        while pid is None:
            for line in wine_probe("windows").splitlines():
                fields = line.split("\t")
                if len(fields) > 3 and fields[2] == "TForm1" and fields[3] == "1":
                    pid = fields[1]
            time.sleep(0.2)
        samples = []
        started = time.monotonic()
        while True:
            sample = dict(kv.split("=") for kv in wine_probe("resources", pid).split())
            sample["linux_fds"] = str(len(os.listdir(f"/proc/{program.pid}/fd")))
            status = Path(f"/proc/{program.pid}/status").read_text()
            sample["linux_rss_kib"] = status.split("VmRSS:")[1].split()[0]
            elapsed = time.monotonic() - started
            samples.append(sample)
            print(f"{elapsed:6.0f} s  " + "  ".join(f"{k}={v}" for k, v in sample.items()), flush=True)
            if elapsed >= seconds:
                break
            time.sleep(every)
        first, last = samples[0], samples[-1]
        print("change:  " + "  ".join(f"{k}={int(last[k]) - int(first[k]):+d}" for k in first))
    finally:
        program.kill()
        program.wait()
        wine_tree.stop_session()


if __name__ == "__main__":
    main()
