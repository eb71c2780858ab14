"""End-to-end tests of the native Linux tiverlank in Xvfb with the Openbox window manager.

ctest gives DISPLAY, TIVERLANK_BIN and TIVERLANK_ARTEFACTS. Each test copies the program
into a folder of its own, so each has its own settings file.
"""
import os
import re
import shutil
import subprocess
import time
import unittest
from pathlib import Path

BIN = Path(os.environ.get("TIVERLANK_BIN", "tiverlank"))
ARTEFACTS = Path(os.environ.get("TIVERLANK_ARTEFACTS", "artefacts"))
CAPTION = r"^([0-9]+days? \+ )?[0-9]+:[0-9]{2} [0-9]{2}\.[0-9]{2}$"


def expected_caption(ms):
    days, rest = divmod(ms, 86400000)
    prefix = "" if days == 0 else f"{days}{'days' if days >= 2 else 'day'} + "
    return f"{prefix}{rest // 3600000}:{rest // 60000 % 60:02d} {rest // 1000 % 60:02d}.{rest % 1000 // 10:02d}"


def uptime_ms():
    return int(float(Path("/proc/uptime").read_text().split()[0]) * 1000)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def geometry(window):
    """The frame's left, top and outer width, and the client's height."""
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
    y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
    width = int(re.search(r"Width:\s+(\d+)", info).group(1))
    height = int(re.search(r"Height:\s+(\d+)", info).group(1))
    extents = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], capture_output=True, text=True).stdout
    left, right, top, _ = map(int, re.findall(r"\d+", extents.split("=")[1]))
    return x - left, y - top, width + left + right, height


def mapped(window):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    return "IsViewable" in info


class Run:
    def __init__(self, test, *args, ini=None, ini_is_folder=False):
        self.dir = ARTEFACTS / "linux-runs" / test.id().split(".")[-1]
        shutil.rmtree(self.dir, ignore_errors=True)
        self.dir.mkdir(parents=True)
        shutil.copy(BIN, self.dir / "tiverlank")
        self.ini = self.dir / "tiverlank.ini"
        if ini is not None:
            self.ini.write_bytes(ini)
        if ini_is_folder:
            (self.ini / "inside").mkdir(parents=True)
        self.process = subprocess.Popen([str(self.dir / "tiverlank"), *args], cwd=self.dir,
                                        env=dict(os.environ, LC_ALL="ja_JP.UTF-8"),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def window(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = xdotool("search", "--onlyvisible", "--pid", str(self.process.pid), "--name", CAPTION)
            if found:
                return found[0], time.monotonic()
            time.sleep(0.05)
        raise AssertionError(f"the window did not appear (process exit code: {self.process.poll()})")

    def wait_exit(self, timeout):
        self.process.wait(timeout=timeout)
        return time.monotonic()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


class LinuxProgram(unittest.TestCase):
    def start(self, *args, **kwargs):
        run = Run(self, *args, **kwargs)
        self.addCleanup(run.stop)
        return run

    def close_by_hand(self, window):
        subprocess.run(["xdotool", "windowactivate", "--sync", window])
        subprocess.run(["xdotool", "key", "alt+F4"])

    def test_title_tracks_the_uptime_then_the_window_closes_itself_and_saves(self):
        run = self.start()
        window, shown = run.window()
        for _ in range(3):
            before = uptime_ms()
            title = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True).stdout.strip()
            after = uptime_ms()
            self.assertIn(title, {expected_caption(t) for t in range(before - 500, after + 20)})
            time.sleep(0.3)
        closed = run.wait_exit(15)
        self.assertTrue(6.0 <= closed - shown <= 7.5, f"closed {closed - shown:.2f} s after it appeared")
        self.assertEqual(run.ini.read_bytes(), b"[Visual]\r\nPosX=400\r\nPosY=300\r\nWidth=112\r\n\r\n"
                                               b"[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n")

    def test_noclose_keeps_it_open_above_without_a_taskbar_entry(self):
        run = self.start("/NoClose", ini=b"[visual]\r\nposx=100\r\nposy=0x32\r\nwidth=200\r\n[Other]\r\nk=v\r\n")
        window, shown = run.window()
        time.sleep(1.0)
        ARTEFACTS.mkdir(parents=True, exist_ok=True)
        subprocess.run(["import", "-window", "root", str(ARTEFACTS / "linux-window.png")])
        state = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True).stdout
        self.assertIn("_NET_WM_STATE_ABOVE", state)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        left, top, width, client_height = geometry(window)
        self.assertEqual((left, top, width), (100, 50, 200))
        self.assertLessEqual(client_height, 1, "as little client area as the window system allows")
        time.sleep(max(0.0, 10.5 - (time.monotonic() - shown)))
        self.assertIsNone(run.process.poll(), "still open after 10 s")
        self.close_by_hand(window)
        run.wait_exit(10)
        self.assertEqual(run.ini.read_bytes(), b"[visual]\r\nPosX=100\r\nPosY=50\r\nWidth=200\r\n\r\n[Other]\r\nk=v\r\n\r\n"
                                               b"[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n")

    def test_ctrl_h_hides_for_eight_seconds(self):
        run = self.start("-noclose")
        window, _ = run.window()
        subprocess.run(["xdotool", "windowactivate", "--sync", window])
        subprocess.run(["xdotool", "keydown", "Control_L"])
        subprocess.run(["xdotool", "key", "h"])
        subprocess.run(["xdotool", "keyup", "Control_L"])
        pressed = time.monotonic()
        time.sleep(1.0)
        self.assertFalse(mapped(window), "hidden")
        while not mapped(window) and time.monotonic() - pressed < 15:
            time.sleep(0.1)
        self.assertTrue(7.0 <= time.monotonic() - pressed <= 10.0)

    def test_unreadable_settings_bring_a_message_box_and_the_window_still_closes(self):
        run = self.start(ini_is_folder=True)
        deadline = time.monotonic() + 10
        boxes = []
        while not boxes and time.monotonic() < deadline:
            boxes = xdotool("search", "--onlyvisible", "--pid", str(run.process.pid), "--name", "^Tiverlank$")
            time.sleep(0.1)
        self.assertTrue(boxes, "a message box titled Tiverlank")
        time.sleep(0.5)
        subprocess.run(["import", "-window", "root", str(ARTEFACTS / "linux-settings-error-box.png")])
        subprocess.run(["xdotool", "windowactivate", "--sync", boxes[0]])
        subprocess.run(["xdotool", "key", "Return"])
        run.window()
        run.wait_exit(15)
        self.assertTrue((run.ini / "inside").is_dir())


if __name__ == "__main__":
    unittest.main()
