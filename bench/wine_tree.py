"""Where the benchmarks find the Windows programs and their Wine prefix: the Windows test
tree that scripts/test.sh builds, build/win32-tests, or build/win64 where this machine's
kernel runs no i386 code (Wine's 32-bit loader cannot start there)."""
import os
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def _runs_i386():
    try:
        return subprocess.run(["/usr/lib/wine/wine", "--version"], capture_output=True).returncode == 0
    except OSError:
        return False


I386 = _runs_i386()
BUILD = ROOT / "build" / ("win32-tests" if I386 else "win64")
PROBE = BUILD / "tests" / "probe.exe"
_PATH = os.environ["PATH"] if I386 else f"{ROOT / 'tests' / 'wine' / 'wine64'}:{os.environ['PATH']}"
ENV = dict(os.environ, WINEPREFIX=str(BUILD / "wineprefix"), DISPLAY=":57", WINEDEBUG="-all", PATH=_PATH,
           TIVERLANK_PROBE=str(PROBE))
