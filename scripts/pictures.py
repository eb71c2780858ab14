#!/usr/bin/env python3
"""Makes the README's pictures of the bar from the real programs, so that they stay true.

    python3 scripts/pictures.py

Needs what scripts/test.sh builds (build/native/tiverlank, build/win32/Tiverlank.exe and the
tests' probe) and root for the pictures of a machine up for days (a time namespace). Each
program runs from a folder of its own with a settings file that places it, on a desktop of its
own; the picture is the window with a small margin, written to docs/pictures/. The animated one
is the Linux bar ticking for about a second and a half, a frame every tenth of a second.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "linux"))
from desktops import Desktop  # noqa: E402

OUT = ROOT / "docs" / "pictures"
NATIVE = ROOT / "build" / "native" / "tiverlank"
EXE = ROOT / "build" / "win32" / "Tiverlank.exe"
CAPTION = r"^([0-9]+days? \+ )?[0-9]+:[0-9]{2} [0-9]{2}\.[0-9]{2}$"
MARGIN = 6
THREE_DAYS_AND_AN_HOUR = 3 * 86400 + 3600
MARLETT = "/usr/share/wine/fonts/marlett.ttf"  # from Debian's fonts-wine


def settings(width):
    return f"[Visual]\r\nPosX=40\r\nPosY=40\r\nWidth={width}\r\n\r\n[Customize]\r\nNoBeep=1\r\nNoClose=1\r\n"


def wait_for_window(env, deadline_s=60):
    """The X window whose name is an uptime caption, once its caption has moved on (so it is drawn)."""
    deadline = time.monotonic() + deadline_s
    seen = set()
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", CAPTION], env=env,
                               capture_output=True, text=True).stdout.split()
        if found:
            name = subprocess.run(["xdotool", "getwindowname", found[0]], env=env, capture_output=True,
                                  text=True).stdout.strip()
            seen.add(name)
            if len(seen) >= 3:
                return found[0]
        time.sleep(0.1)
    raise RuntimeError("no window showed the uptime")


def shoot(env, window, name, quiet=False):
    info = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True, text=True, check=True).stdout
    x, y, width, height = (int(re.search(rf"{field}: *(-?\d+)", info).group(1)) for field in
                           ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
    OUT.mkdir(parents=True, exist_ok=True)
    crop = f"{width + 2 * MARGIN}x{height + 2 * MARGIN}+{x - MARGIN}+{y - MARGIN}"
    # No time stamps in the file: the same picture gives the same bytes.
    subprocess.run(["import", "-window", "root", "-crop", crop, "+repage", "-strip",
                    "-define", "png:exclude-chunks=date,time", str(OUT / name)], env=env, check=True)
    if not quiet:
        print(f"{OUT / name}: {(OUT / name).stat().st_size} bytes")


def shoot_ticking(env, window, name, frames=15):
    """The window, a frame a tenth of a second, as an animated GIF."""
    folder = Path(tempfile.mkdtemp(prefix="tiverlank-frames-"))
    try:
        for number in range(frames):
            started = time.monotonic()
            shoot(env, window, folder / f"{number:02}.png", quiet=True)
            time.sleep(max(0.0, 0.1 - (time.monotonic() - started)))
        subprocess.run(["convert", "-delay", "10", "-loop", "0", *sorted(map(str, folder.glob("*.png"))),
                        "-layers", "Optimize", str(OUT / name)], check=True)
        print(f"{OUT / name}: {(OUT / name).stat().st_size} bytes")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def linux_picture(desktop_name, name, width, uptime_s=0, animated=None):
    desktop = Desktop(desktop_name)
    folder = Path(tempfile.mkdtemp(prefix="tiverlank-picture-"))
    program = None
    try:
        shutil.copy(NATIVE, folder / "tiverlank")
        (folder / "tiverlank.ini").write_text(settings(width), newline="")
        args = [str(folder / "tiverlank")]
        if uptime_s:
            args = ["unshare", "-T", "--boottime", str(uptime_s)] + args
        program = subprocess.Popen(args, env=desktop.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        window = wait_for_window(desktop.env)
        shoot(desktop.env, window, name)
        if animated:
            shoot_ticking(desktop.env, window, animated)
    finally:
        if program:
            program.terminate()
            program.wait(timeout=10)
        desktop.stop()
        shutil.rmtree(folder, ignore_errors=True)


def windows_picture(name, width, uptime_s=0):
    folder = Path(tempfile.mkdtemp(prefix="tiverlank-picture-"))
    prefix = ROOT / "build" / "wineprefix-pictures"
    env = dict(os.environ, WINEDEBUG="-all", LC_ALL="ja_JP.UTF-8", SESSION_DIR=str(folder / "session"),
               WINEPREFIX=str(prefix))
    session = ROOT / "tests" / "wine" / "session.sh"
    # Wine and the program a few days on, each in a time namespace with the same offsets: Wine counts
    # its ticks on the monotonic clock, not the boot clock.
    days = ["unshare", "-T", "--boottime", str(uptime_s), "--monotonic", str(uptime_s)] if uptime_s else []
    program = None
    try:
        shutil.copy(EXE, folder / "Tiverlank.exe")
        (folder / "Tiverlank.ini").write_text(settings(width), newline="")
        subprocess.run([*days, "bash", str(session), "start"], env=env, check=True, stdout=subprocess.DEVNULL)
        # The font Wine draws the caption buttons with (Debian's Wine leaves it in its own folder,
        # where this Wine does not look, and draws the close box as the letter "r" without it).
        fonts = prefix / "drive_c" / "windows" / "Fonts"
        if not (fonts / "marlett.ttf").exists() and Path(MARLETT).exists():
            fonts.mkdir(parents=True, exist_ok=True)
            shutil.copy(MARLETT, fonts / "marlett.ttf")
        env["DISPLAY"] = (folder / "session" / "display").read_text().strip()
        log = open(folder / "wine.log", "wb")
        program = subprocess.Popen([*days, "wine", str(folder / "Tiverlank.exe")], env=env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=log)
        shoot(env, wait_for_window(env, 120), name)
    finally:
        subprocess.run(["bash", str(session), "stop"], env=env)
        if program:
            program.wait(timeout=30)
        shutil.rmtree(folder, ignore_errors=True)


def main():
    for needed in (NATIVE, EXE):
        if not needed.exists():
            sys.exit(f"{needed} is missing: run scripts/test.sh first")
    # As wide as the clock needs beside Windows' caption buttons.
    windows_picture("windows.png", 160)
    windows_picture("windows-days.png", 200, THREE_DAYS_AND_AN_HOUR)
    linux_picture("openbox", "linux.png", 160, animated="linux-ticking.gif")
    linux_picture("xfwm4", "linux-days.png", 190, THREE_DAYS_AND_AN_HOUR)


if __name__ == "__main__":
    main()
