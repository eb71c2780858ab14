"""Where the benchmarks find the Windows programs, and the Wine session they run in.

Where this machine runs i386 code natively, they measure the file that ships,
build/win32/Tiverlank.exe, against the floor built the same way. Where i386 code runs only
through an emulator (scripts/setup.sh --wine32 registers one), timing the 32-bit program would
measure the emulator, so they measure the 64-bit build of the same sources, build/win64, with
its own floor. Either way the probe is the tests' 64-bit one. The session is the benchmark's
own: a free display and a prefix of its own, so it never meets a test run.
"""
import os
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def _i386_emulated():
    entry = Path("/proc/sys/fs/binfmt_misc/qemu-i386")
    return entry.exists() and entry.read_text().startswith("enabled")


EMULATED = _i386_emulated()
BUILD = ROOT / "build" / ("win64" if EMULATED else "win32")
TIVERLANK = BUILD / "Tiverlank.exe"
FLOOR = BUILD / "bench" / "floor.exe"
PROBE = ROOT / "build" / "win32-tests" / "probe64" / "probe.exe"
ENV = dict(os.environ, WINEPREFIX=str(ROOT / "build" / "bench-wineprefix"), WINEDEBUG="-all",
           SESSION_DIR=str(ROOT / "build" / "bench-session"), TIVERLANK_PROBE=str(PROBE))
_SESSION = ["bash", str(ROOT / "tests" / "wine" / "session.sh")]


def _windows_tree(*steps):
    """Runs the named steps of scripts/windows-tree.sh, the commands' own way of building."""
    subprocess.run(["bash", "-c", "set -e; source scripts/windows-tree.sh; " + "; ".join(steps)], cwd=ROOT,
                   check=True, stdout=subprocess.DEVNULL)


def build():
    """Builds what is measured, from a fresh clone too: the floor beside the shipped exe, or the
    whole 64-bit tree; and the tests' probe where it is not built yet."""
    subprocess.run(["bash", str(ROOT / "scripts" / "setup.sh"), "test"], check=True)
    if EMULATED:
        subprocess.run(["cmake", "--no-warn-unused-cli", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "--toolchain",
                        ROOT / "cmake" / "mingw-x86_64.cmake", "-DTIVERLANK_TESTS=OFF", "-DTIVERLANK_BENCH=ON"],
                       check=True, stdout=subprocess.DEVNULL)
    else:
        _windows_tree("build_shipped_exe")
    subprocess.run(["cmake", "--build", BUILD, "--target", "Tiverlank", "floor"], check=True, stdout=subprocess.DEVNULL)
    if not PROBE.exists():
        _windows_tree("build_shipped_exe", "configure_windows_tree", 'cmake --build "$windows_tree" --target probe64')


def start_session():
    """Starts the benchmark's display and prefix; ENV then carries its DISPLAY."""
    subprocess.run(_SESSION + ["start"], env=ENV, check=True, stdout=subprocess.DEVNULL)
    ENV["DISPLAY"] = (Path(ENV["SESSION_DIR"]) / "display").read_text().strip()


def stop_session():
    subprocess.run(_SESSION + ["stop"], env=ENV)
