#!/usr/bin/env python3
"""The native test suite on a busy machine: `ctest -j2` beside CPU-bound processes that take every
core's time (each a Python loop), round after round. Prints each round's outcome and which tests
failed. A measurement of how the tests and the program bear load, not a test of its own.

Usage (after scripts/test.sh has built build/native):
    python3 bench/suite_under_load.py [rounds, 5] [busy processes, 4] [ctest's -R pattern, all]
"""
import re
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "native"


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    busy = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    pattern = sys.argv[3] if len(sys.argv) > 3 else ""
    green = 0
    for number in range(1, rounds + 1):
        hogs = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(busy)]
        try:
            started = time.monotonic()
            args = ["ctest", "--test-dir", str(BUILD), "-j2", "--output-on-failure"]
            if pattern:
                args += ["-R", pattern]
            result = subprocess.run(args, capture_output=True, text=True)
            seconds = time.monotonic() - started
        finally:
            for hog in hogs:
                hog.kill()
                hog.wait()
        failed = re.findall(r"^\s*\d+ - (\S+) \(Failed\)", result.stdout, re.M)
        total = re.search(r"tests passed, (\d+) tests failed out of (\d+)", result.stdout)
        green += result.returncode == 0
        print(f"round {number}: {'green' if result.returncode == 0 else 'FAILED ' + ' '.join(failed)}"
              f" ({total.group(2) if total else '?'} tests, {seconds:.0f} s, beside {busy} busy processes)", flush=True)
        if result.returncode:
            log = ROOT / "build" / f"under-load-round-{number}.log"
            log.write_text(result.stdout + result.stderr)
            print(f"  output: {log}", flush=True)
    print(f"{green} of {rounds} rounds green")
    return 0 if green == rounds else 1


if __name__ == "__main__":
    sys.exit(main())
