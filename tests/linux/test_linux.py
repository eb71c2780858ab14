"""End-to-end tests of the native Linux tiverlank on real desktops: Xvfb with Openbox
(its default theme and a theme without side borders), xfwm4, metacity and i3, and
headless Weston, through XWayland and on Wayland alone. Each desktop starts on a free display
of its own (desktops.py) and is ended when its tests are done.

ctest gives TIVERLANK_BIN and TIVERLANK_ARTEFACTS. Each test copies the program into a
folder of its own, so each has its own settings file.
"""
import functools
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
import unittest
from pathlib import Path

from desktops import Desktop

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from captions import CAPTION_PATTERN as CAPTION, caption_ms, expected_caption  # noqa: E402

BIN = Path(os.environ.get("TIVERLANK_BIN", "tiverlank"))
ARTEFACTS = Path(os.environ.get("TIVERLANK_ARTEFACTS", "artefacts"))
VERSION = os.environ["TIVERLANK_VERSION"]
# The boot clock at 48 days and 23:58: a caption as long as any ("48days + 23:58 …"), for a
# minute or more.
LONGEST_CAPTION_AT = (48 * 86400 + 23 * 3600 + 58 * 60) * 1000


BOOT_CLOCK_LIB = os.environ.get("TIVERLANK_BOOT_CLOCK_LIB")


class BootClock:
    """The boot clock a bar reads, standing where the test puts it (a library loaded before the
    program's answers the boot clock from a file), so that what a bar shows can be drawn again
    exactly by a bar started afresh."""

    def __init__(self, name, ms):
        self.file = ARTEFACTS / "boot-clocks" / name
        self.file.parent.mkdir(parents=True, exist_ok=True)
        self.set(ms)

    def set(self, ms):
        new = self.file.with_name(self.file.name + ".new")
        new.write_text(str(ms))
        new.replace(self.file)

    def env(self):
        return {"LD_PRELOAD": BOOT_CLOCK_LIB, "TIVERLANK_BOOT_CLOCK": str(self.file)}


def uptime_ms():
    """The machine's uptime, the clock the program's captions show (CLOCK_BOOTTIME)."""
    return int(float(Path("/proc/uptime").read_text().split()[0]) * 1000)


def wait_until_or_none(condition, timeout):
    """Polls `condition` until it gives something true, and returns that; None after `timeout` s."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(0.02)


def wait_until(condition, timeout, what):
    """As wait_until_or_none, but fails after `timeout` s."""
    value = wait_until_or_none(condition, timeout)
    if not value:
        raise AssertionError(f"waited {timeout} s for {what}")
    return value


def settings(x, y, width, no_close=0):
    return (b"[Visual]\r\nPosX=%d\r\nPosY=%d\r\nWidth=%d\r\n\r\n[Customize]\r\nNoBeep=0\r\nNoClose=%d\r\n\r\n"
            % (x, y, width, no_close))


def pixels(png, x, y, width, height):
    """Rows of (r, g, b) of a part of a picture."""
    raw = subprocess.run(["convert", str(png), "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    return [[tuple(raw[(row * width + col) * 3:(row * width + col) * 3 + 3]) for col in range(width)]
            for row in range(height)]


def luminance(rgb):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = map(channel, rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def boot_clock_at(ms):
    """The command prefix that starts a program in a time namespace whose boot clock reads `ms` now."""
    return ("unshare", "-T", "--boottime", str((ms - uptime_ms()) // 1000))


def caption_ends_whole(png, margin, width, height):
    """Whether the caption drawn in the bar ends with a character of the clock rather than with the
    ellipsis that cuts it: the last few columns of ink in the title reach the upper third of the
    text, as every digit does and the ellipsis, three dots on the baseline, does not."""
    bar = pixels(png, margin, margin, width, height)
    background = bar[height // 2][3]
    title = range(4, width - 26)  # left of the close box
    ink = {(x, y) for y in range(1, height - 1) for x in title
           if sum(abs(a - b) for a, b in zip(bar[y][x], background)) > 120}
    if not ink:
        return False
    top, bottom = min(y for _, y in ink), max(y for _, y in ink)
    last = max(x for x, _ in ink)
    return any(last - 5 <= x and y <= top + (bottom - top) // 3 for x, y in ink)


def close_box_in(png, left, top, width, height):
    """The centre of the close box's glyph in a picture, the bar being at (left, top) in it: the
    rightmost mark of ink on the bar's background, found as a person finds it, by looking."""
    bar = pixels(png, left, top, width, height)
    background = bar[height // 2][3]
    ink = {(x, y) for y in range(2, height - 2) for x in range(max(0, width - 40), width - 1)
           if sum(abs(a - b) for a, b in zip(bar[y][x], background)) > 120}
    if not ink:
        raise AssertionError("no close box drawn at the bar's right end")
    columns = sorted({x for x, _ in ink}, reverse=True)
    mark = [columns[0]]
    for x in columns[1:]:
        if mark[-1] - x > 2:
            break
        mark.append(x)
    rows = [y for x, y in ink if x in mark]
    return left + (min(mark) + max(mark)) // 2, top + (min(rows) + max(rows)) // 2


class Spy:
    """A watching program (xprop -spy, xev) whose lines are read as they come, in a thread of
    their own; what `parse` makes of each line is kept, with the uptime it came at."""

    def __init__(self, run, args):
        self._seen = []
        self._lock = threading.Lock()
        self._process = subprocess.Popen(["stdbuf", "-oL", *args], env=run.desktop.env, text=True,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        run.test.addCleanup(self.stop)

    def parse(self, line):
        raise NotImplementedError

    def _read(self):
        for line in self._process.stdout:
            item = self.parse(line.strip())
            if item is not None:
                with self._lock:
                    self._seen.append((uptime_ms(), item))

    def seen(self):
        with self._lock:
            return list(self._seen)

    def stop(self):
        self._process.terminate()
        self._process.wait(timeout=10)
        self._reader.join(timeout=10)
        self._process.stdout.close()


class Titles(Spy):
    """The window's title as the program sets it (it follows the caption once a second), each with
    the uptime it was seen at."""

    def __init__(self, run, window):
        super().__init__(run, ["xprop", "-spy", "-id", window, "_NET_WM_NAME"])
        # It reads the title there is first: titles counted from then on are new.
        wait_until(self.titles, 10, "the title read")

    def parse(self, line):
        found = re.search(r'= "(.*)"$', line)
        return found.group(1) if found and re.match(CAPTION, found.group(1)) else None

    def titles(self):
        return self.seen()

    def wait_for_more(self, than, timeout=10):
        """Waits until more than `than` titles have been seen; returns them all."""
        return wait_until(lambda: len(self.titles()) > than and self.titles(), timeout, f"title number {than + 1}")

    def wait_for_new(self, count=1, timeout=10):
        """Waits for `count` titles set from now on: the program has run its loop that far."""
        return self.wait_for_more(len(self.titles()) + count - 1, timeout)[-1]


class WindowEvents(Spy):
    """What the X server tells of the window, as it happens (a bar put back at once may be back
    before any look at it): the sizes it takes, and its being unmapped (hidden or minimised) and
    mapped."""

    def __init__(self, run, window):
        """`window`: an X window's id, or "root" for every window shown on the screen (a reparenting
        window manager's frames among them)."""
        on = ["-root", "-event", "substructure"] if window == "root" else ["-id", window, "-event", "structure"]
        super().__init__(run, ["xev", *on, "-event", "property"])
        # Listening once it has seen a property of ours change on the window.
        on = ["-root"] if window == "root" else ["-id", window]
        wait_until(lambda: run.desktop.run("xprop", *on, "-f", "_TIVERLANK_TEST", "8s", "-set",
                                           "_TIVERLANK_TEST", "x") and any(item == "ready" for _, item in self.seen()),
                   10, "xev listening")

    def parse(self, line):
        if "_TIVERLANK_TEST" in line:
            return "ready"
        if line.startswith("UnmapNotify"):
            return "unmapped"
        if line.startswith("MapNotify"):
            return "mapped"
        found = re.search(r"width (\d+), height (\d+)", line)
        return (int(found.group(1)), int(found.group(2))) if found else None

    def sizes(self):
        return [item for _, item in self.seen() if isinstance(item, tuple)]

    def unmapped(self):
        return "unmapped" in [item for _, item in self.seen()]

    def mapped(self):
        return "mapped" in [item for _, item in self.seen()]


class Run:
    def __init__(self, test, desktop, *args, ini=None, ini_is_folder=False, folder=None, prefix=(), locale="ja_JP.UTF-8",
                 env=None):
        self.test = test
        self.desktop = desktop
        self.dir = ARTEFACTS / "linux-runs" / desktop.name / test.id().split(".")[-1] / (folder or "")
        shutil.rmtree(self.dir, ignore_errors=True)
        self.dir.mkdir(parents=True)
        shutil.copy(BIN, self.dir / "tiverlank")
        self.ini = self.dir / "tiverlank.ini"
        if ini is not None:
            self.ini.write_bytes(ini)
        if ini_is_folder:
            (self.ini / "inside").mkdir(parents=True)
        self.launched = uptime_ms()
        self.process = subprocess.Popen([*prefix, str(self.dir / "tiverlank"), *args], cwd=self.dir,
                                        env=dict(desktop.env, LC_ALL=locale, **(env or {})), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def xdotool(self, *args):
        return self.desktop.run("xdotool", *map(str, args)).stdout.split()

    def find(self, name, timeout):
        """A visible window of the program's whose title matches `name`, looked for at least once."""
        # --all: xdotool matches either of two conditions by default.
        found = wait_until_or_none(
            lambda: self.xdotool("search", "--all", "--onlyvisible", "--pid", self.process.pid, "--name", name), timeout)
        return found[0] if found else None

    def box(self, timeout=10):
        """A message box of the program's: a window titled Tiverlank, taller than the bar
        (which may carry the same title for a moment as it closes)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for found in self.xdotool("search", "--all", "--onlyvisible", "--pid", self.process.pid, "--name",
                                      "^Tiverlank$"):
                if self.geometry(found)[3] > 40:
                    return found
            time.sleep(0.05)
        return None

    def window(self, timeout=30):
        found = self.find(CAPTION, timeout)
        if not found:
            raise AssertionError(f"the window did not appear (process exit code: {self.process.poll()})")
        return found, time.monotonic()

    def geometry(self, window):
        """Left, top, width and height of the window as the user sees it: the program draws its own frame."""
        info = self.desktop.run("xwininfo", "-id", window).stdout
        values = [int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
                  for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
        return tuple(values)

    def mapped(self, window):
        return "IsViewable" in self.desktop.run("xwininfo", "-id", window).stdout

    def state(self, window):
        return self.desktop.run("xprop", "-id", window, "_NET_WM_STATE").stdout

    def titles(self, window):
        """Records the window's titles from now until the test ends."""
        return Titles(self, window)

    def seen(self, window):
        """Waits until the window has been on screen a moment, as for a person about to move it: the
        program has set a title since it was found (it sets one a second). Sooner than a person could, the window system may still be
        placing the window, and a move then is its own."""
        self.titles(window).wait_for_new()

    def settled_at(self, window, place):
        """Waits until the window manager has put the window at `place` (left, top[, width]);
        returns its geometry."""
        wait_until(lambda: self.geometry(window)[:len(place)] == tuple(place), 10,
                   f"the window at {place} (it is at {self.geometry(window)})")
        return self.geometry(window)

    def window_manager_round_trip(self, window):
        """Asks the window manager to take the window's keep-above state away and give it back (IceWM
        and i3, which keep a window above whatever is asked, and Fluxbox, which gives a window leaving
        full screen its keep-above back at its own time: to make it sticky and not), and waits for
        each: what was asked of it before has been done (it takes requests in order)."""
        state = "sticky" if self.desktop.name in ("icewm", "i3", "fluxbox") else "above"
        for change, wanted in (("remove", False), ("add", True)) if state == "above" else (("add", True),
                                                                                            ("remove", False)):
            self.desktop.run("wmctrl", "-i", "-r", window, "-b", f"{change},{state}")
            wait_until(lambda: (f"_NET_WM_STATE_{state.upper()}" in self.state(window)) == wanted, 10,
                       "the window manager's answer")

    def ctrl(self, window, key, also=()):
        """Presses and releases the key while Ctrl (and the modifiers `also`) are held:
        xdotool's ctrl+x lets the modifiers go before the key."""
        held = ["Control_L", *also]
        self.xdotool("windowactivate", "--sync", window)
        for modifier in held:
            self.xdotool("keydown", modifier)
        self.xdotool("key", key)
        for modifier in reversed(held):
            self.xdotool("keyup", modifier)

    def close_by_hand(self, window):
        self.xdotool("windowactivate", "--sync", window)
        self.xdotool("key", "alt+F4")

    def screenshot(self, window, name, margin=20):
        """The window and a margin around it, for a person to look at; returns the file."""
        x, y, width, height = self.geometry(window)
        ARTEFACTS.mkdir(parents=True, exist_ok=True)
        self.desktop.run("import", "-window", "root", "-crop",
                         f"{width + 2 * margin}x{height + 2 * margin}+{x - margin}+{y - margin}", "+repage",
                         str(ARTEFACTS / name))
        return ARTEFACTS / name

    def drawn_screenshot(self, window, name, margin=20):
        """A screenshot once the bar shows its title (mapped is not yet drawn): the title's start
        has more than one colour."""
        def shot():
            taken = self.screenshot(window, name, margin)
            start = pixels(taken, margin, margin, 40, self.geometry(window)[3])
            return len({p for row in start for p in row}) > 1 and taken
        return wait_until(shot, 10, "the title drawn")

    def double_click(self, window):
        x, y, width, height = self.geometry(window)
        self.xdotool("mousemove", x + width // 3, y + height // 2)
        self.xdotool("click", "--repeat", 2, "--delay", 80, 1)

    def drag(self, window, press, by, taken, arrived):
        """Drags as a hand does: pressed at `press`, moved a pixel at a time (towards `by`) until
        taken(geometry) says the window manager has taken the drag over from the program, then on
        by `by`, and let go once arrived(geometry). The window manager measures from the press."""
        (x, y), (dx, dy) = press, by
        self.xdotool("mousemove", x, y)
        self.xdotool("mousedown", 1)
        step = 0

        def nudged():
            nonlocal step
            step += 1
            self.xdotool("mousemove", x + (step if dx else 0), y + (step if dy and not dx else 0))
            return taken(self.geometry(window))
        try:
            wait_until(nudged, 10, "the window manager to take the drag")
            self.xdotool("mousemove", x + dx, y + dy)
            wait_until(lambda: arrived(self.geometry(window)), 10, f"the drag's end (at {self.geometry(window)})")
        finally:
            self.xdotool("mouseup", 1)

    def drag_by_the_middle(self, window, dx, dy):
        x, y, width, height = self.geometry(window)
        self.drag(window, (x + width // 2, y + height // 2), (dx, dy), lambda g: g[:2] != (x, y),
                  lambda g: g[:2] == (x + dx, y + dy))

    def drag_right_edge(self, window, by):
        x, y, width, height = self.geometry(window)
        if self.desktop.name != "fluxbox":
            self.drag(window, (x + width - 2, y + height // 2), (by, 0), lambda g: g[2] > width,
                      lambda g: g[2] == width + by)
            return
        # Fluxbox draws an outline while widening and resizes on the release. The drag is the
        # window manager's once the program has handled the press (it has when it sets two titles
        # after) and the window manager what the program asked of it.
        titles = self.titles(window)
        self.xdotool("mousemove", x + width - 2, y + height // 2)
        self.xdotool("mousedown", 1)
        try:
            titles.wait_for_new(2)
            self.window_manager_round_trip(window)
            for step in range(1, by + 1):
                self.xdotool("mousemove", x + width - 2 + step, y + height // 2)
        finally:
            self.xdotool("mouseup", 1)
        wait_until(lambda: self.geometry(window)[2] == width + by, 10, f"the drag's end (at {self.geometry(window)})")

    def wait_exit(self, timeout):
        self.process.wait(timeout=timeout)
        return time.monotonic()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        self.process.stderr.close()


class OnDesktop(unittest.TestCase):
    DESKTOP = None

    @classmethod
    def setUpClass(cls):
        # Class cleanups run also when a subclass's set-up fails after this (and last in, first out).
        cls.desktop = Desktop(cls.DESKTOP)
        cls.addClassCleanup(cls.desktop.stop)

    def start(self, *args, **kwargs):
        run = Run(self, self.desktop, *args, **kwargs)
        self.addCleanup(run.stop)
        return run

    def start_width(self):
        """The width the bar starts with where the file holds none: the file keeps it. It is the
        theme's and the font's doing, the same on every X desktop, so it is asked once a class."""
        cls = type(self)
        if getattr(cls, "_start_width", None) is None:
            run = self.start("/noclose", folder="start-width")
            run.window()
            run.stop()
            written = run.ini.read_bytes()
            width = re.fullmatch(rb"\[Visual\]\r\nPosX=400\r\nPosY=300\r\nWidth=(\d+)\r\n.*", written, re.S)
            self.assertTrue(width, written)
            self.assertEqual(written, settings(400, 300, int(width.group(1))))
            cls._start_width = int(width.group(1))
        return cls._start_width

    def assert_a_logout_keeps(self, run, *place, why=None):
        """Ended as a logout ends it (SIGTERM), the program has kept `place` (left, top, width)."""
        run.process.send_signal(signal.SIGTERM)
        self.assertEqual(run.process.wait(timeout=10), 0)
        self.assertEqual(run.ini.read_bytes(), settings(*place), why)

    def assert_closing_by_hand_keeps(self, run, window, *place):
        """Closed with Alt+F4, the program has kept `place` (left, top, width) in its file. The keys go
        again until it has closed: on a busy machine the window manager may not yet have given the
        window the keyboard it was asked to."""
        def closed():
            run.close_by_hand(window)
            return wait_until_or_none(lambda: run.process.poll() is not None, 3)
        wait_until(closed, 20, "the program closed by Alt+F4")
        self.assertEqual(run.process.returncode, 0)
        self.assertEqual(run.ini.read_bytes(), settings(*place))

    def check_the_close_box_closes_it(self):
        """The close box, clicked where it is drawn, closes the bar as Alt+F4 does, its place kept:
        a click, and a press held while the program goes on a while before the release."""
        for held in (False, True):
            with self.subTest(held=held):
                run = self.start("/noclose", ini=settings(300, 200, 200), folder=f"held-{held}")
                window, _ = run.window()
                left, top, width, height = run.settled_at(window, (300, 200, 200))
                run.seen(window)
                shot = run.drawn_screenshot(window, f"linux-{self.desktop.name}-close-box.png", margin=0)
                x, y = close_box_in(shot, 0, 0, width, height)
                run.xdotool("mousemove", left + x, top + y)
                run.xdotool("mousedown", 1)
                if held:
                    run.titles(window).wait_for_new()
                run.xdotool("mouseup", 1)
                self.assertEqual(run.process.wait(timeout=10), 0, "closed by its close box")
                self.assertEqual(run.ini.read_bytes(), settings(300, 200, 200))

    # Places and widths a settings file may hold, however far off: (left, top, width).
    FAR_OFF_SETTINGS = [(200, 150, 40000), (200, 150, 2147483647), (200, 150, 0), (200, 150, -5),
                        (200, 150, -2147483648), (2147483647, -2147483648, 160), (-2147483648, 2147483647, 160),
                        (40000, 40000, 100000)]

    def check_far_off_settings_are_shown_and_kept(self, shown):
        """Each is shown (`shown(run)` gives the bar's width on screen once it is there), no wider
        than the screen, and kept unchanged at the end, as the user has not moved the bar."""
        for place in self.FAR_OFF_SETTINGS:
            with self.subTest(place=place):
                run = self.start("/noclose", ini=settings(*place), folder="_".join(map(str, place)))
                width = shown(run)
                self.assertLessEqual(width, 1280, "no wider than the screen")
                self.assert_a_logout_keeps(run, *place)

    def check_hiding_keeps_the_width(self, times):
        """Ctrl+H hides for 8 s of the program's own clock and shows the window again; the width
        never changes."""
        run = self.start("/noclose", ini=b"[Visual]\r\nPosX=400\r\nPosY=300\r\nWidth=150\r\n")
        window, _ = run.window()
        before = run.settled_at(window, (400, 300, 150))
        titles = run.titles(window)
        for _ in range(times):
            last_before = titles.wait_for_new()
            run.ctrl(window, "h")
            wait_until(lambda: not run.mapped(window), 5, "the window hidden")
            hidden_titles = len(titles.titles())
            wait_until(lambda: run.mapped(window), 20, "the window shown again")
            first_after = titles.wait_for_more(hidden_titles)[hidden_titles]
            # The last title before the hide may be up to a second older than the hide; the first
            # after it is set at once.
            gap = caption_ms(first_after[1]) - caption_ms(last_before[1])
            self.assertTrue(8000 <= gap <= 10500, f"the captions stopped for {gap} ms")
            run.settled_at(window, before)
        run.close_by_hand(window)
        self.assertEqual(run.process.wait(timeout=10), 0)
        self.assertEqual(run.ini.read_bytes(), settings(400, 300, 150))

    def check_a_double_click_leaves_the_bar_as_it_is(self):
        width = self.start_width()
        run = self.start("/noclose")
        window, _ = run.window()
        before = run.settled_at(window, (400, 300, width))
        titles = run.titles(window)
        run.double_click(window)
        # The program has handled the clicks once it has set two titles since, and the window
        # manager whatever the program asked of it once it has answered a request made after.
        titles.wait_for_new(2)
        run.window_manager_round_trip(window)
        self.assertEqual(run.geometry(window), before, "not maximised")
        self.assert_closing_by_hand_keeps(run, window, *before[:3])

    def check_an_edge_widens_after_a_drag_by_the_middle(self):
        run = self.start("/noclose", ini=settings(400, 300, 150))
        window, _ = run.window()
        run.settled_at(window, (400, 300, 150))
        run.seen(window)
        run.drag_by_the_middle(window, -40, 30)
        run.drag_right_edge(window, 30)
        run.settled_at(window, (360, 330, 180))
        self.assert_closing_by_hand_keeps(run, window, 360, 330, 180)

    def check_full_screen_and_maximised_are_undone(self, made_full_screen=False, rounds=1):
        """Full screen or maximised by a request from outside (a key of the desktop's, a tool), the
        bar returns to its own height and the user's width and place, and the file keeps them.
        Where the window manager is known to honour the full-screen request, the window is seen
        full screen first (the bar may be back before any look at it). Asked over for `rounds`, as
        the window manager may restore a size it kept from an earlier time, and the window is
        asked at once, as a key of the desktop's may."""
        run = self.start("/noclose", ini=settings(200, 150, 160))
        window, _ = run.window()
        if self.DESKTOP == "i3":
            # i3 floats it near its place, in a frame 50 px high at least, and may put it back
            # either there or at its place: the bar's width and no more than i3's height are its own.
            def back(geometry):
                return geometry[2] == 160 and geometry[3] <= 60
        else:
            before = run.settled_at(window, (200, 150, 160))

            def back(geometry):
                return geometry == before
        wait_until(lambda: back(run.geometry(window)), 10, "the bar at its place")
        sizes = WindowEvents(run, window) if made_full_screen else None
        for turn, request in enumerate(("fullscreen", "maximized_vert,maximized_horz") * rounds):
            with self.subTest(request=request, round=turn // 2):
                run.desktop.run("wmctrl", "-i", "-r", window, "-b", f"add,{request}")
                run.window_manager_round_trip(window)  # the request has been dealt with
                if sizes and request == "fullscreen" and turn == 0:
                    self.assertIn((1024, 768), sizes.sizes(), "made full screen")
                wait_until(lambda: back(run.geometry(window)) and "FULLSCREEN" not in run.state(window), 10,
                           f"the bar back (it is at {run.geometry(window)})")
        self.assert_closing_by_hand_keeps(run, window, 200, 150, 160)

    def check_minimised_it_comes_back(self):
        """Minimised all the same (a tool asks it), the bar shows itself again: with no taskbar
        entry it would be lost. It is seen minimised first, as it may be back before any look."""
        run = self.start("/noclose")
        window, _ = run.window()
        run.seen(window)  # as a person's, not while the window manager may still be taking the window on
        events = WindowEvents(run, window)
        run.xdotool("windowminimize", window)
        wait_until(events.unmapped, 10, "the window minimised")
        wait_until(lambda: run.mapped(window) and "HIDDEN" not in run.state(window), 10, "the window shown again")

    def check_the_window_manager_does_not_offer(self, absent):
        run = self.start("/noclose")
        window, _ = run.window()
        actions = run.desktop.run("xprop", "-id", window, "_NET_WM_ALLOWED_ACTIONS").stdout
        self.assertIn("_NET_WM_ACTION_CLOSE", actions)
        for action in absent:
            self.assertNotIn(f"_NET_WM_ACTION_{action},", actions + ",")

    # The boot clocks a bar kept open is stepped through, each a caption of another length or kind:
    # a longer one, the turn of a day, a jump back to fewer days (a shorter day count), and the
    # last digits alone, as at nearly every frame (drawn from the spans kept).
    CLOCK_STEPS = [("a_longer_caption", 36000000), ("the_turn_of_a_day", 86400000),
                   ("two_days_on", 2 * 86400000 + 54000000), ("a_jump_back", 86400000 + 10800000),
                   ("a_hundredth_on", 86400000 + 10800010), ("a_tenth_on", 86400000 + 10800110)]

    def whole_screen(self, path):
        """The whole screen into `path`; False where none could be taken."""
        return self.desktop.run("import", "-window", "root", str(path)).returncode == 0

    def shown_rect(self, run, place):
        """The bar's rect on the screen (left, top, width, height), once it is shown at `place`."""
        window, _ = run.window()
        return run.settled_at(window, place)

    def hide_with_ctrl_h(self, run, rect):
        """Ctrl+H pressed on the bar; returns once the bar is off the screen."""
        window, _ = run.window()
        run.ctrl(window, "h")
        wait_until(lambda: not run.mapped(window), 5, "the bar hidden")

    def widen_by_the_right_edge(self, run, rect, by):
        """The right edge dragged `by` pixels with the mouse; returns the bar's rect once widened."""
        window, _ = run.window()
        run.drag_right_edge(window, by)
        return run.settled_at(window, (rect[0], rect[1], rect[2] + by))

    def assert_shows_the_same(self, kept, fresh, what):
        """Waits until the screen shows in `kept` (a rect) what it shows in `fresh`, pixel for pixel."""
        shot = ARTEFACTS / f"linux-{self.desktop.name}-{what}.png"
        seen = []

        def same():
            if not self.whole_screen(shot):
                return False
            seen[:] = [pixels(shot, *kept), pixels(shot, *fresh)]
            return seen[0] == seen[1]
        if wait_until_or_none(same, 10):
            return
        differing = sum(a != b for row_a, row_b in zip(*seen) for a, b in zip(row_a, row_b)) if seen else None
        self.fail(f"{what}: the bar kept open shows {differing} pixels other than a fresh bar's (see {shot.name})")

    def check_after_each_change_it_shows_what_a_fresh_bar_shows(self):
        """A bar kept open, after a clock step, Ctrl+H or a widening by its edge, shows what a bar
        started afresh with the same caption and width shows, pixel for pixel: a transition leaves
        nothing of the look before it (a hole, an old piece, a glyph out of place)."""
        if not BOOT_CLOCK_LIB:
            self.skipTest("the boot clock library is built with the tests")
        place = (100, 100, 220)
        clock = BootClock(f"{self.desktop.name}-kept", 35999990)  # 9:59 59.99
        run = self.start("/noclose", ini=settings(*place), env=clock.env())
        rect = self.shown_rect(run, place)

        def against_a_fresh_bar(what, ms, rect):
            fresh_place = (rect[0], rect[1] + 200, rect[2])
            fresh = self.start("/noclose", ini=settings(*fresh_place), folder=what,
                               env=BootClock(f"{self.desktop.name}-{what}", ms).env())
            fresh_rect = self.shown_rect(fresh, fresh_place)
            self.assertEqual(fresh_rect[2:], rect[2:], f"{what}: a fresh bar of the same size")
            self.assert_shows_the_same(rect, fresh_rect, what)
            fresh.stop()

        ms = 35999990
        for what, ms in self.CLOCK_STEPS:
            with self.subTest(what):
                clock.set(ms)
                against_a_fresh_bar(what, ms, rect)
        with self.subTest("ctrl_h"):
            self.hide_with_ctrl_h(run, rect)
            against_a_fresh_bar("ctrl_h", ms, rect)
        with self.subTest("widened"):
            rect = self.widen_by_the_right_edge(run, rect, 40)
            against_a_fresh_bar("widened", ms, rect)

    def check_the_frozen_second_shows_the_last_caption(self):
        """Closing itself, the bar stands still for a second on the last caption it worked out, in
        its title and on the screen: what it shows then is what a fresh bar with that caption shows."""
        if not BOOT_CLOCK_LIB:
            self.skipTest("the boot clock library is built with the tests")
        place = (100, 100, 220)
        run = self.start(ini=settings(*place))
        window, _ = run.window()
        titles = run.titles(window)
        first = titles.titles()[0][1]
        x, y, width, height = run.settled_at(window, place)
        shots = []  # (uptime before the picture, the picture) of pictures taken with the bar on screen
        while run.process.poll() is None:
            taken_from = uptime_ms()
            shot = ARTEFACTS / f"linux-{self.desktop.name}-frozen-at-{taken_from}.png"
            self.desktop.run("import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", str(shot))
            if not run.mapped(window):
                shot.unlink(missing_ok=True)
                break
            shots.append((taken_from, shot))
        run.wait_exit(15)
        seen_at, last = titles.titles()[-1]
        self.assertGreaterEqual(caption_ms(last) - caption_ms(first), 5100, f"the last title {last} is the last caption")
        frozen = [shot for at, shot in shots if at > seen_at]
        self.assertTrue(frozen, "a picture taken while the bar stood still")
        fresh_place = (100, 300, 220)
        fresh = self.start("/noclose", ini=settings(*fresh_place), folder="fresh",
                           env=BootClock(f"{self.desktop.name}-frozen", caption_ms(last)).env())
        fresh_rect = self.shown_rect(fresh, fresh_place)
        fresh_window, _ = fresh.window()
        fresh_shot = ARTEFACTS / f"linux-{self.desktop.name}-frozen-fresh.png"
        want = pixels(frozen[0], 0, 0, *fresh_rect[2:])
        self.assertTrue(wait_until_or_none(
            lambda: pixels(fresh.screenshot(fresh_window, fresh_shot.name, margin=0), 0, 0, *fresh_rect[2:]) == want, 10),
            f"the frozen bar ({frozen[0].name}) shows {last} as a fresh bar does ({fresh_shot.name})")
        for _, shot in shots:
            if shot != frozen[0]:
                shot.unlink()

    def text_scale_at_96_dpi(self):
        """The desktop's text scale at 100 %, through XSETTINGS' Xft/DPI (as every X desktop's settings
        daemon sets it); returns the environment its programs run in and the call that raises it to 150 %."""
        conf = self.desktop.home / "xsettingsd.conf"
        conf.write_text("Xft/DPI 98304\n")
        daemon = subprocess.Popen(["xsettingsd", "-c", str(conf)], env=self.desktop.env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (daemon.terminate(), daemon.wait(timeout=10)))

        def dpi_is(value):
            return lambda: f"Xft/DPI {value}" in self.desktop.run("dump_xsettings").stdout
        wait_until(dpi_is(98304), 10, "the settings daemon at 96 dpi")

        def raise_it():
            conf.write_text("Xft/DPI 147456\n")
            daemon.send_signal(signal.SIGHUP)
            wait_until(dpi_is(147456), 10, "the settings daemon at 144 dpi")
        return {}, raise_it

    def check_a_text_scale_changed_while_open_gives_a_fresh_bars_height_and_look(self):
        """The desktop's text scale raised from 100 to 150 % while the bar is open: the bar takes the
        height and the look of a bar started at 150 %."""
        if not BOOT_CLOCK_LIB:
            self.skipTest("the boot clock library is built with the tests")
        env, raise_it = self.text_scale_at_96_dpi()
        place = (100, 100, 220)
        run = self.start("/noclose", ini=settings(*place),
                         env=dict(env, **BootClock(f"{self.desktop.name}-dpi", 36000000).env()))
        before = self.shown_rect(run, place)
        raise_it()
        fresh_place = (100, 300, 220)
        fresh = self.start("/noclose", ini=settings(*fresh_place), folder="fresh",
                           env=dict(env, **BootClock(f"{self.desktop.name}-dpi-fresh", 36000000).env()))
        fresh_rect = self.shown_rect(fresh, fresh_place)
        self.assertGreater(fresh_rect[3], before[3], "a bar started at 150 % is higher")
        now = wait_until(lambda: (rect := self.rect_now(run, place)) and rect[3] == fresh_rect[3] and rect, 10,
                         f"the bar {fresh_rect[3]} px high (it is {self.rect_now(run, place)})")
        self.assert_shows_the_same(now, fresh_rect, "text-scale")

    def rect_now(self, run, place):
        """The bar's rect on the screen now."""
        window, _ = run.window()
        return run.geometry(window)

    def check_unfocused_the_title_is_readable(self, picture):
        """Another window takes the focus; the title's text against its bar is at least 4.5:1."""
        run = self.start("/noclose", ini=settings(100, 100, 200))
        window, _ = run.window()
        other = self.start("/noclose", ini=settings(400, 400, 200), folder="other")
        other_window, _ = other.window()
        x, y, width, height = run.geometry(window)

        def colours(name):
            # The title's part of the bar, left of the close box: its commonest colour is the bar,
            # the one furthest from that is the text.
            area = [p for row in pixels(run.screenshot(window, name), 20 + 2, 20 + 2, width // 2, height - 4)
                    for p in row]
            bar = max(set(area), key=area.count)
            return bar, max(area, key=lambda p: contrast(p, bar))

        titles = run.titles(window)
        run.xdotool("windowactivate", "--sync", other_window)
        # Drawn unfocused once the window manager has given the other window the focus and the
        # program has taken that in, which it has when it sets a title after.
        def active():
            found = re.search(r"window id # (0x[0-9a-f]+)", run.desktop.run("xprop", "-root", "_NET_ACTIVE_WINDOW").stdout)
            return found and int(found.group(1), 16)
        wait_until(lambda: active() == int(other_window), 10, "the other window active")
        titles.wait_for_new()
        bar, text = colours(picture)
        self.assertGreaterEqual(contrast(text, bar), 4.5, f"text {text} on {bar}")


class Openbox(OnDesktop):
    DESKTOP = "openbox"

    def test_after_each_change_it_shows_what_a_fresh_bar_shows(self):
        self.check_after_each_change_it_shows_what_a_fresh_bar_shows()

    def test_a_text_scale_changed_while_open_gives_a_fresh_bars_height_and_look(self):
        self.check_a_text_scale_changed_while_open_gives_a_fresh_bars_height_and_look()

    def test_the_close_box_closes_it(self):
        self.check_the_close_box_closes_it()

    def test_the_frozen_second_shows_the_last_caption(self):
        self.check_the_frozen_second_shows_the_last_caption()

    def test_title_tracks_the_uptime_then_the_window_closes_itself_and_saves(self):
        width = self.start_width()
        run = self.start()
        window, _ = run.window()
        titles = run.titles(window)
        run.screenshot(window, "linux-openbox.png")
        self.assertEqual(run.settled_at(window, (400, 300))[:3], (400, 300, width), "its own title bar is all there is")
        run.wait_exit(15)
        gone = uptime_ms()
        self.assertEqual(run.process.returncode, 0)
        seen = titles.titles()
        self.assertGreaterEqual(len(seen), 3, seen)
        # Each title is the uptime when it was set, a moment before it was seen.
        for at, title in seen:
            self.assertIn(title, {expected_caption(t) for t in range(at - 1100, at + 20)})
        # On the clock the captions show: captions for no more than 5.2 s, the last one frozen for
        # a second, and the window gone no sooner than 6.2 s after the program was started.
        first, last = caption_ms(seen[0][1]), caption_ms(seen[-1][1])
        self.assertLessEqual(last - first, 5200, "the titles' span")
        self.assertTrue(950 <= gone - last <= 4000, f"the last title stood {gone - last} ms")
        self.assertGreaterEqual(gone - run.launched, 6200, "gone after the start")
        self.assertEqual(run.ini.read_bytes(), settings(400, 300, width))

    def test_without_a_stored_width_the_longest_caption_shows_whole(self):
        # Up 48 days and nearly 24 hours, a caption as long as any: at the start width it ends
        # with its last digit, 12 px narrower it ends in the ellipsis (which shows the check can
        # tell them apart). With larger text the start width grows; a stored width stays.
        width = self.start_width()
        self.assertGreater(width, 112)
        for stored, whole in ((None, True), (width - 12, False)):
            ini = None if stored is None else settings(100, 100, stored)
            run = self.start("/noclose", ini=ini, folder=str(stored), prefix=boot_clock_at(LONGEST_CAPTION_AT))
            window, _ = run.window()
            self.assertTrue(run.desktop.run("xdotool", "getwindowname", window).stdout.startswith("48days + 23:"))
            _, _, shown, height = run.geometry(window)
            self.assertEqual(shown, stored or width)
            shot = run.drawn_screenshot(window, f"linux-longest-{stored or 'start'}.png")
            self.assertEqual(caption_ends_whole(shot, 20, shown, height), whole, f"at {shown} px")
            run.stop()
        run = self.start("/noclose", folder="larger-text", env={"GDK_DPI_SCALE": "1.5"})
        window, _ = run.window()
        larger = run.settled_at(window, (400, 300))[2]
        self.assertGreater(larger, width * 1.3)
        run.stop()
        self.assertEqual(run.ini.read_bytes(), settings(400, 300, larger))
        run = self.start("/noclose", folder="stored", ini=settings(400, 300, 90), env={"GDK_DPI_SCALE": "1.5"})
        window, _ = run.window()
        self.assertEqual(run.settled_at(window, (400, 300, 90))[2], 90, "the user's width, however narrow")

    def test_noclose_keeps_it_open_above_without_a_taskbar_entry(self):
        run = self.start("/NoClose", ini=b"[visual]\r\nposx=100\r\nposy=0x32\r\nwidth=200\r\n[Other]\r\nk=v\r\n")
        window, _ = run.window()
        state = run.state(window)
        self.assertIn("_NET_WM_STATE_ABOVE", state)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        left, top, width, height = run.geometry(window)
        self.assertEqual((left, top, width), (100, 50, 200))
        self.assertLess(height, 40, "a title bar, no taller")
        titles = run.titles(window)
        first = caption_ms(titles.wait_for_more(0)[0][1])
        wait_until(lambda: caption_ms(titles.titles()[-1][1]) - first >= 10500, 30, "10.5 s of captions")
        self.assertIsNone(run.process.poll(), "still open after 10 s")
        run.close_by_hand(window)
        run.wait_exit(10)
        self.assertEqual(run.ini.read_bytes(), b"[visual]\r\nPosX=100\r\nPosY=50\r\nWidth=200\r\n\r\n[Other]\r\nk=v\r\n\r\n"
                                               b"[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n")

    def test_ctrl_h_hides_for_eight_seconds_and_keeps_the_width(self):
        self.check_hiding_keeps_the_width(times=1)

    def test_a_double_click_leaves_the_bar_as_it_is(self):
        self.check_a_double_click_leaves_the_bar_as_it_is()

    # No full-screen, maximise or minimise test here: Openbox does none of them to a toolbar,
    # whoever asks, so such a test could not fail. Its window menu is what could offer them.

    def test_an_edge_widens_after_a_drag_by_the_middle(self):
        self.check_an_edge_widens_after_a_drag_by_the_middle()

    def test_the_window_menu_offers_no_minimise_or_maximise(self):
        self.check_the_window_manager_does_not_offer(("MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"))

    def test_moves_right_after_the_start_and_the_re_show_are_the_users(self):
        width = self.start_width()
        # A window manager's keyboard move or snap can come within a second of the window
        # appearing (here: once the program has set a title since, which it does once a second;
        # sooner than a person could, the window system may still be placing the window).
        run = self.start("/noclose")
        window, _ = run.window()
        titles = run.titles(window)
        run.seen(window)
        run.xdotool("windowmove", window, 50, 60)
        run.settled_at(window, (50, 60))
        run.ctrl(window, "h")
        wait_until(lambda: not run.mapped(window), 5, "the window hidden")
        wait_until(lambda: run.mapped(window), 20, "the window shown again")
        titles.wait_for_new(2)  # the first may be set as it is shown
        run.xdotool("windowmove", window, 70, 80)
        run.settled_at(window, (70, 80))
        self.assert_closing_by_hand_keeps(run, window, 70, 80, width)

    def test_far_off_places_and_widths_are_shown_and_kept(self):
        def shown(run):
            window, _ = run.window()
            run.seen(window)
            return run.geometry(window)[2]
        self.check_far_off_settings_are_shown_and_kept(shown)

    def test_the_sessions_end_keeps_a_moved_place(self):
        # A logout sends SIGTERM, a closed terminal SIGHUP, Ctrl+C SIGINT, and a logout or a crash
        # takes the display away: each closes the window as its close box would, the settings written.
        width = self.start_width()
        ways = (("SIGTERM", lambda run: run.process.send_signal(signal.SIGTERM)),
                ("SIGHUP", lambda run: run.process.send_signal(signal.SIGHUP)),
                ("SIGINT", lambda run: run.process.send_signal(signal.SIGINT)),
                ("display-lost", lambda run: run.desktop.stop()))
        for number, (way, end) in enumerate(ways):
            with self.subTest(way=way):
                # A display of its own where it is to be lost.
                desktop = Desktop("openbox") if way == "display-lost" else self.desktop
                try:
                    run = Run(self, desktop, "/noclose", folder=way)
                    self.addCleanup(run.stop)
                    window, _ = run.window()
                    run.settled_at(window, (400, 300))
                    run.seen(window)
                    run.xdotool("windowmove", window, 60 + number, 70)
                    run.settled_at(window, (60 + number, 70))
                    end(run)
                    self.assertEqual(run.process.wait(timeout=10), 0)
                    self.assertEqual(run.ini.read_bytes(), settings(60 + number, 70, width))
                finally:
                    if desktop is not self.desktop:
                        desktop.stop()

    def test_a_signal_ignored_at_the_start_stays_ignored(self):
        # nohup, or a script that put the bar in the background: the terminal's SIGHUP is not for
        # it. SIGTERM still closes it and saves.
        width = self.start_width()
        run = self.start("/noclose", prefix=("nohup",))
        window, _ = run.window()
        titles = run.titles(window)
        run.process.send_signal(signal.SIGHUP)
        titles.wait_for_new(2)  # still ticking, two titles (a second or more) after
        self.assertIsNone(run.process.poll())
        self.assert_a_logout_keeps(run, 400, 300, width)

    def test_the_sessions_end_during_the_hide_or_a_box_ends_the_program_then(self):
        # The hide's 8 s and a box waiting for the user hold up neither the settings nor the end.
        width = self.start_width()

        def during_the_hide():
            run = self.start("/noclose", folder="hide")
            window, _ = run.window()
            run.seen(window)
            run.ctrl(window, "h")
            hidden = uptime_ms()
            wait_until(lambda: not run.mapped(window), 5, "the window hidden")
            events = WindowEvents(run, window)

            def not_back():
                # Neither shown again nor ended only when the 8 s were over (by then it would have
                # shown itself, unless it closed before the window manager took that on).
                return not events.mapped() and uptime_ms() - hidden < 8000
            return run, not_back, settings(400, 300, width)

        def during_the_save_failures_box():
            old = b"[Visual]\r\nPosX=10\r\n"
            run = self.start("/noclose", ini=old, folder="save-failure")
            run.ini.chmod(0o444)
            run.close_by_hand(run.window()[0])
            self.assertIsNotNone(run.box(), "the save failure's box")
            return run, lambda: True, old

        def during_the_unreadable_settings_box():
            run = self.start(ini_is_folder=True, folder="unreadable")
            self.assertIsNotNone(run.box(), "the unreadable settings' box")
            shown = WindowEvents(run, "root")
            return run, lambda: not shown.mapped(), None

        for during in (during_the_hide, during_the_save_failures_box, during_the_unreadable_settings_box):
            with self.subTest(during=during.__name__):
                run, nothing_shown_since, expected = during()
                run.process.send_signal(signal.SIGTERM)
                self.assertEqual(run.process.wait(timeout=30), 0)
                self.assertTrue(nothing_shown_since(), "ended where it was, nothing more shown")
                if expected is None:
                    self.assertTrue((run.ini / "inside").is_dir(), "an unreadable file is left alone")
                else:
                    self.assertEqual(run.ini.read_bytes(), expected)

    def test_at_three_days_the_days_stay_in_view(self):
        # The boot clock three days on, in a time namespace: at the default width the title's
        # start, "3days + 3:", is drawn as at a width where all of it fits.
        starts = []
        for width in (112, 300):
            # Three days and three hours, whatever the machine's own uptime (under 3 days).
            offset = 3 * 86400 + 3 * 3600 - int(float(Path("/proc/uptime").read_text().split()[0]))
            run = self.start("/noclose", ini=settings(100, 100, width), folder=str(width),
                             prefix=("unshare", "-T", "--boottime", str(offset)))
            window, _ = run.window()
            names = []
            wait_until(lambda: names.append(run.desktop.run("xdotool", "getwindowname", window).stdout)
                       or names[-1].startswith("3days + 3:"), 10, f"a caption of three days (the titles: {names[-3:]})")
            shot = run.drawn_screenshot(window, f"linux-3days-{width}.png")
            starts.append(pixels(shot, 20, 20, 40, run.geometry(window)[3]))
            run.stop()
        self.assertEqual(starts[0], starts[1])

    def test_right_to_left_the_bar_is_not_mirrored(self):
        # The clock reads left to right and the close box stays at the right end, as under a
        # left-to-right locale. Three days on, the title's start ("3days + ") stands still.
        ends = []
        for locale in ("he_IL.UTF-8", "ja_JP.UTF-8"):
            run = self.start("/noclose", folder=locale, locale=locale, prefix=("unshare", "-T", "--boottime", "270000"))
            window, _ = run.window()
            shot = run.drawn_screenshot(window, f"linux-{locale.split('.')[0]}.png")
            _, _, width, height = run.geometry(window)
            ends.append((pixels(shot, 20, 20, 40, height), pixels(shot, 20 + width - 26, 20, 26, height)))
            run.stop()
        self.assertEqual(ends[0][0], ends[1][0], "the title's start")
        self.assertEqual(ends[0][1], ends[1][1], "the close box")

    def test_help_and_version_print_and_exit(self):
        for option, start in (("--help", "Usage: tiverlank [/noclose]\n"), ("--version", f"tiverlank {VERSION}\n")):
            for env in (self.desktop.env, {k: v for k, v in self.desktop.env.items() if k != "DISPLAY"}):
                with self.subTest(option=option, display="DISPLAY" in env):
                    done = subprocess.run([str(BIN), option], env=env, capture_output=True, text=True, timeout=10)
                    self.assertEqual(done.returncode, 0)
                    self.assertTrue(done.stdout.startswith(start), done.stdout)

    def test_without_a_display_it_says_so_in_english_first(self):
        env = {k: v for k, v in self.desktop.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        done = subprocess.run([str(BIN)], env=dict(env, LC_ALL="ja_JP.UTF-8"), capture_output=True, text=True, timeout=10)
        self.assertNotEqual(done.returncode, 0)
        lines = done.stderr.splitlines()
        self.assertTrue(lines and lines[0].startswith("tiverlank: cannot open the display"), done.stderr)
        self.assertIn("ディスプレイを開けません。", done.stderr)

    def test_keys_that_are_not_ctrl_h_do_nothing(self):
        run = self.start("/noclose")
        window, _ = run.window()
        titles = run.titles(window)
        for key, also in (("F6", ()), ("h", ("Shift_L",)), ("h", ("Alt_L",)), ("g", ())):
            with self.subTest(key=key, also=also):
                run.ctrl(window, key, also)
                # Handled once the program has set two titles since; a hide would stop them for 8 s.
                titles.wait_for_new(2, timeout=5)
                self.assertTrue(run.mapped(window), f"Ctrl+{also}+{key} must not hide the window")

    def test_the_h_key_with_ctrl_hides_in_a_russian_layout(self):
        run = self.start("/noclose")
        window, _ = run.window()
        self.assertEqual(run.desktop.run("setxkbmap", "ru").returncode, 0)
        self.addCleanup(run.desktop.run, "setxkbmap", "us")
        run.ctrl(window, "Cyrillic_er")  # what the H key gives in that layout
        wait_until(lambda: not run.mapped(window), 5, "the window hidden")

    def test_read_only_settings_at_close_give_one_box_then_the_end(self):
        old = b"[Visual]\r\nPosX=10\r\n"
        run = self.start("/noclose", ini=old)
        run.ini.chmod(0o444)
        window, _ = run.window()
        run.close_by_hand(window)
        box = run.box()
        self.assertIsNotNone(box, "a message box titled Tiverlank")
        self.wait_for_an_icon(run, box, "linux-save-error-box.png")
        state = run.desktop.run("xprop", "-id", box, "_NET_WM_STATE").stdout
        self.assertIn("_NET_WM_STATE_ABOVE", state)
        self.assertIsNone(run.process.poll(), "the box waits for the user")
        run.xdotool("windowactivate", "--sync", box)
        run.xdotool("key", "Return")
        self.assertEqual(run.process.wait(timeout=10), 0)
        self.assertEqual(run.ini.read_bytes(), old)
        self.assertNotIn(b"CRITICAL", run.process.stderr.read())

    def test_unreadable_settings_bring_a_message_box_and_the_window_still_closes(self):
        run = self.start(ini_is_folder=True)
        box = run.box()
        self.assertIsNotNone(box, "a message box titled Tiverlank")
        self.wait_for_an_icon(run, box, "linux-settings-error-box.png")
        run.xdotool("windowactivate", "--sync", box)
        run.xdotool("key", "Return")
        run.window()
        self.assertEqual(run.process.wait(timeout=15), 0)
        self.assertTrue((run.ini / "inside").is_dir())


    @staticmethod
    def wait_for_an_icon(run, box, name):
        """The error icon, red, in front of the text, once the box is drawn."""
        def red():
            strip = [p for row in pixels(run.screenshot(box, name, margin=0), 0, 0, 80, 80) for p in row]
            return any(r > 150 and g < 100 and b < 100 for r, g, b in strip)
        wait_until(red, 10, "a red icon at the box's left")


class BorderlessOpenbox(OnDesktop):
    DESKTOP = "openbox-borderless"

    def test_the_close_box_closes_it(self):
        self.check_the_close_box_closes_it()

    def test_moves_and_resizes_are_saved(self):
        run = self.start("/noclose")
        window, _ = run.window()
        run.screenshot(window, "linux-openbox-borderless.png")
        run.settled_at(window, (400, 300))
        run.seen(window)
        run.xdotool("windowmove", window, 130, 140)
        run.settled_at(window, (130, 140))
        run.xdotool("windowsize", window, 180, run.geometry(window)[3])
        run.settled_at(window, (130, 140, 180))
        run.drag_right_edge(window, 30)
        run.settled_at(window, (130, 140, 210))
        self.assert_closing_by_hand_keeps(run, window, 130, 140, 210)


class Xfwm4(OnDesktop):
    DESKTOP = "xfwm4"

    def test_the_close_box_closes_it(self):
        self.check_the_close_box_closes_it()

    def test_default_width_shows_the_clock_and_closes_itself(self):
        width = self.start_width()
        run = self.start()
        window, _ = run.window()
        run.screenshot(window, "linux-xfwm4.png")
        self.assertEqual(run.geometry(window)[:3], (400, 300, width))
        run.wait_exit(15)
        self.assertEqual(run.ini.read_bytes(), settings(400, 300, width))

    def test_hiding_twice_keeps_the_width(self):
        self.check_hiding_keeps_the_width(times=2)

    def test_full_screen_and_maximised_are_undone(self):
        self.check_full_screen_and_maximised_are_undone(made_full_screen=True)

    def test_minimised_it_comes_back(self):
        self.check_minimised_it_comes_back()

    def test_the_window_manager_offers_no_minimise_or_maximise(self):
        # xfwm4 still lists full screen; the window undoes it, as Openbox's minimising.
        self.check_the_window_manager_does_not_offer(("MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"))

    def test_a_double_click_leaves_the_bar_as_it_is(self):
        self.check_a_double_click_leaves_the_bar_as_it_is()


class Metacity(OnDesktop):
    DESKTOP = "metacity"

    def test_the_close_box_closes_it(self):
        self.check_the_close_box_closes_it()

    def test_the_window_manager_offers_no_minimise_maximise_or_full_screen(self):
        self.check_the_window_manager_does_not_offer(("MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "FULLSCREEN"))

    def test_a_double_click_leaves_the_bar_as_it_is(self):
        self.check_a_double_click_leaves_the_bar_as_it_is()

    def test_unfocused_the_title_is_readable(self):
        self.check_unfocused_the_title_is_readable("linux-metacity-unfocused.png")

    def test_an_edge_widens_after_a_drag_by_the_middle(self):
        self.check_an_edge_widens_after_a_drag_by_the_middle()

    # No full-screen test: metacity neither offers nor honours full screen or maximise for the bar
    # (whoever asks), so such a test could not fail.

    def test_minimised_it_comes_back(self):
        self.check_minimised_it_comes_back()


class I3(OnDesktop):
    DESKTOP = "i3"

    def test_floats_as_a_bar_where_it_was_put(self):
        run = self.start("/noclose", ini=settings(300, 200, 150))
        window, _ = run.window()
        # Floated where it was put, and drawn.
        wait_until(lambda: run.geometry(window)[2] == 150, 10, "the window floated at its width")
        shot = run.drawn_screenshot(window, "linux-i3.png", margin=0)
        x, y, width, height = run.geometry(window)
        self.assertEqual(width, 150, "floating, as wide as stored, not tiled")
        self.assertLessEqual(height, 60, "i3 holds floating windows to 50 px at least, and no more")
        self.assertLess(abs(x - 300) + abs(y - 200), 40, f"near its place: {x}, {y}")
        # The bar fills the window: no empty space of another colour under it.
        top, bottom = pixels(shot, 4, 1, 1, 1)[0][0], pixels(shot, 4, height - 2, 1, 1)[0][0]
        self.assertLess(max(abs(a - b) for a, b in zip(top, bottom)), 12, f"top {top}, bottom {bottom}")
        self.assert_closing_by_hand_keeps(run, window, 300, 200, 150)

    def test_full_screen_and_maximised_are_undone(self):
        self.check_full_screen_and_maximised_are_undone(made_full_screen=True)


class Fluxbox(OnDesktop):
    DESKTOP = "fluxbox"

    def test_the_close_box_closes_it(self):
        self.check_the_close_box_closes_it()

    def test_full_screen_and_maximised_are_undone(self):
        # Fluxbox made the bar a column down to the bottom of the screen, and it was saved so; later
        # it left the bar 1 px high, or as wide as the screen, by restoring a size of its own.
        self.check_full_screen_and_maximised_are_undone(made_full_screen=True, rounds=5)

    def test_an_edge_widens_after_a_drag_by_the_middle(self):
        self.check_an_edge_widens_after_a_drag_by_the_middle()

    def test_minimised_it_comes_back(self):
        self.check_minimised_it_comes_back()


class IceWM(OnDesktop):
    DESKTOP = "icewm"

    def test_the_close_box_closes_it(self):
        self.check_the_close_box_closes_it()

    def test_full_screen_is_undone(self):
        # IceWM made the bar a column or a full-width strip, and it was saved so.
        self.check_full_screen_and_maximised_are_undone(made_full_screen=True)

    def test_a_double_click_leaves_the_bar_as_it_is(self):
        self.check_a_double_click_leaves_the_bar_as_it_is()

    def test_an_edge_widens_after_a_drag_by_the_middle(self):
        self.check_an_edge_widens_after_a_drag_by_the_middle()


class WestonXwayland(OnDesktop):
    DESKTOP = "weston-xwayland"

    def test_the_stored_place_is_kept_where_the_compositor_places_the_window(self):
        width = self.start_width()
        run = self.start(ini=b"[Visual]\r\nPosX=250\r\nPosY=180\r\n")
        self.assertEqual(run.process.wait(timeout=20), 0)
        self.assertEqual(run.ini.read_bytes(), settings(250, 180, width))

    def test_a_maximised_bar_comes_back_to_its_size(self):
        # Weston never tells an X client it is maximised: the bar sees that it is not the size it
        # asked for. Where the compositor put it is its own doing; the size is the bar's.
        run = self.start("/noclose", ini=settings(250, 180, 160))
        window, _ = run.window()
        size = wait_until(lambda: run.geometry(window)[2] == 160 and run.geometry(window)[2:], 10, "the bar shown")
        sizes = WindowEvents(run, window)
        run.desktop.run("wmctrl", "-i", "-r", window, "-b", "add,maximized_vert,maximized_horz")
        wait_until(lambda: any(seen != size for seen in sizes.sizes()), 10, "the compositor to maximise it")
        wait_until(lambda: run.geometry(window)[2:] == size, 10, f"the bar's size, not {run.geometry(window)}")
        run.process.send_signal(signal.SIGTERM)  # as a logout would: closed as by its close box
        run.wait_exit(10)
        self.assertEqual(run.ini.read_bytes(), settings(250, 180, 160))


class WestonWayland(OnDesktop):
    DESKTOP = "weston-wayland"

    def test_on_wayland_alone_it_ticks_closes_itself_and_keeps_the_stored_place(self):
        run = self.start(ini=b"[Visual]\r\nPosX=250\r\nPosY=180\r\nWidth=150\r\n")
        self.assertEqual(run.process.wait(timeout=20), 0, "it closed itself")
        # Wayland tells no titles to other programs: the close is timed on the clock the captions show.
        self.assertGreaterEqual(uptime_ms() - run.launched, 6200, "not before 6.2 s")
        self.assertEqual(run.ini.read_bytes(), settings(250, 180, 150))



class SwayEvents(Spy):
    """sway's window events, each as (change, fullscreen_mode): a bar put back at once may be back
    before any look at it."""

    def __init__(self, run):
        super().__init__(run, ["swaymsg", "-t", "subscribe", "-m", '["window"]'])
        # Listening once it has seen the title change, which the program does once a second.
        wait_until(lambda: any(change == "title" for _, (change, _) in self.seen()), 10, "sway's events")

    def parse(self, line):
        try:
            event = json.loads(line)
        except ValueError:
            return None
        return event.get("change"), (event.get("container") or {}).get("fullscreen_mode")


class OnSway(OnDesktop):
    def check_full_screen_is_undone(self, in_its_frame):
        """Made full screen, the bar returns to its width and no more than sway's height for it
        (`in_its_frame`: sway's X windows are 50 px high at least), and the file keeps the stored
        place: sway places the window itself."""
        run = self.start("/noclose", ini=settings(200, 150, 160))
        node = wait_until(lambda: (n := run.desktop.sway_window()) and n["rect"]["width"] == 160 and n, 20,
                          "the bar floating at its width")
        events = SwayEvents(run)
        self.assertEqual(run.desktop.run("swaymsg", f"[con_id={node['id']}] fullscreen enable").returncode, 0)
        wait_until(lambda: ("fullscreen_mode", 1) in [item for _, item in events.seen()], 10,
                   "sway to make it full screen")
        wait_until(lambda: (n := run.desktop.sway_window()) and n["fullscreen_mode"] == 0 and
                   n["rect"]["width"] == 160 and n["rect"]["height"] <= in_its_frame, 10,
                   f"the bar back (sway has {run.desktop.sway_window()})")
        run.process.send_signal(signal.SIGTERM)
        run.wait_exit(10)
        self.assertEqual(run.ini.read_bytes(), settings(200, 150, 160))


class SwayXwayland(OnSway):
    DESKTOP = "sway-xwayland"

    def test_full_screen_is_undone_and_the_stored_place_kept(self):
        # sway centres a floating X window a moment after showing it where asked: that place is
        # sway's, not the user's. Made full screen, the bar was left 1280 wide and saved at 0, 0.
        self.check_full_screen_is_undone(in_its_frame=60)


class CageXwayland(OnDesktop):
    """cage, the kiosk compositor, through its X server: it holds every window maximised, and its
    window manager neither grants nor answers an ask for another size or place."""

    DESKTOP = "cage-xwayland"

    def test_the_caption_ticks_on_and_the_stored_place_is_kept(self):
        run = self.start("/noclose", ini=settings(250, 180, 160))

        def caption():
            # The window fills the screen: its title bar is the screen's top.
            shot = ARTEFACTS / "linux-cage-caption.png"
            return self.desktop.screenshot(shot) and pixels(shot, 0, 0, 240, 22)
        seen = wait_until(caption, 10, "a screenshot")
        for number in range(1, 4):
            seen = wait_until(lambda: (now := caption()) and now != seen and now, 10,
                              f"the caption drawn anew ({number} of 3)")
        self.assert_a_logout_keeps(run, 250, 180, 160)


class Pointer:
    """A pointer on a headless wlroots compositor, which has none (pointer/virtual_pointer.cpp):
    each call returns once the compositor has taken it. Made before the programs start, which then
    find a seat with a pointer."""

    def __init__(self, desktop, width=1280, height=720):
        self._process = subprocess.Popen([os.environ["TIVERLANK_POINTER"], str(width), str(height)], env=desktop.env,
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self._process.stdout.readline().strip() != "ready":
            raise AssertionError("no virtual pointer")

    def say(self, line):
        self._process.stdin.write(line + "\n")
        self._process.stdin.flush()
        answer = self._process.stdout.readline().strip()
        if answer != "ok":
            raise AssertionError(f"the pointer answered {answer!r} to {line!r}")

    def to(self, x, y):
        self.say(f"to {x} {y}")

    def drag_to(self, x0, y0, x1, y1, arrived, finger=False):
        """Pressed at (x0, y0) and taken to (x1, y1) a pixel at a time, as a pointer that reports
        positions does (a tablet, a virtual machine's or a remote desktop's), held there telling its
        place again, as such a pointer does while the hand rests, until arrived(), and let go. With
        `finger`, a finger on a touch screen does all that (KWin alone)."""
        move, lift = ("touchto", "touchup") if finger else ("to", "release")
        if finger:
            self.say(f"touchdown {x0} {y0}")
        else:
            self.to(x0, y0)
            self.say("press")
        try:
            steps = max(abs(x1 - x0), abs(y1 - y0))
            for step in range(1, steps + 1):
                self.say(f"{move} {x0 + (x1 - x0) * step // steps} {y0 + (y1 - y0) * step // steps}")
            wait_until(lambda: self.say(f"{move} {x1} {y1}") or arrived(), 10, f"the drag to {x1}, {y1} followed")
        finally:
            self.say(lift)

    def drag(self, dx, dy):
        """Pressed where it is, moved a pixel at a time, as a hand does, and let go."""
        self.say("press")
        steps = max(abs(dx), abs(dy))
        for step in range(1, steps + 1):
            self.say(f"by {(dx * step) // steps - (dx * (step - 1)) // steps} {(dy * step) // steps - (dy * (step - 1)) // steps}")
        self.say("release")

    def click(self):
        self.press()
        self.release()

    def press(self):
        self.say("press")

    def release(self):
        self.say("release")

    def stop(self):
        if self._process.stdin.closed:
            return
        self._process.stdin.close()
        self._process.wait(timeout=10)
        self._process.stdout.close()


class Witness:
    """A window of the user's own (witness/key_witness.cpp) that records the keys it gets."""

    def __init__(self, test, desktop):
        self.file = ARTEFACTS / f"witness-{desktop.name}-{test.id().split('.')[-1]}.txt"
        self.file.parent.mkdir(parents=True, exist_ok=True)
        self.file.write_text("")
        self.desktop = desktop
        self._process = subprocess.Popen([os.environ["TIVERLANK_WITNESS"], str(self.file)],
                                         env=dict(desktop.env, GDK_BACKEND="wayland"), stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        test.addCleanup(self.stop)
        wait_until(lambda: "ready" in self.lines(), 20, "the witness window on screen")

    def lines(self):
        return self.file.read_text().splitlines()

    def has_the_keyboard(self):
        focus = [line for line in self.lines() if line.startswith("focus ")]
        return bool(focus) and focus[-1] == "focus in"

    def holds_the_keyboard(self, has=True):
        """Given back, the keyboard is the window's once it stays so while the compositor takes a
        screenshot: sway 1.7 gives it to a window the pointer or a click comes to and takes it back
        at once for a bar that still asks for all of it, in the few milliseconds before the bar
        has heard of the pointer's leaving; a person types later than that."""
        if self.has_the_keyboard() != has:
            return False
        if not has:
            return True
        seen = self.lines()
        self.desktop.screenshot(ARTEFACTS / "linux-witness-roundtrip.png")
        return self.lines() == seen

    def wait_for_the_keyboard(self, has, what):
        wait_until(lambda: self.holds_the_keyboard(has), 10,
                   f"the keyboard {'with' if has else 'away from'} the user's window {what} ({self.lines()})")

    def wait_for_key(self, name, what):
        wait_until(lambda: name in self.lines(), 10, f"{name} typed to the user's window {what} (it got {self.lines()})")

    def stop(self):
        if self._process.poll() is None:
            self._process.terminate()
            self._process.wait(timeout=10)


# evdev codes of the keys the tests type.
EVDEV = {"Control_L": 29, "h": 35, "a": 30, "b": 48, "c": 46, "d": 32, "e": 18}


def bar_on_screen(desktop, name):
    """The bar's place and size on the compositor's screen, (left, top, width, height), or None:
    the extent of the rows that hold a long run of its light colour (the pointer, which a
    screenshot may show, is no such run)."""
    shot = ARTEFACTS / name
    ARTEFACTS.mkdir(parents=True, exist_ok=True)
    if not desktop.screenshot(shot):
        return None
    size = subprocess.run(["identify", "-format", "%w %h", str(shot)], capture_output=True, text=True).stdout.split()
    width = int(size[0])
    # Each pixel's darkest channel, by ImageMagick: a whole screen read pixel by pixel in Python
    # takes seconds, too long to look often on a busy machine.
    darkest = subprocess.run(["convert", str(shot), "-separate", "-evaluate-sequence", "min", "-depth", "8", "gray:-"],
                             capture_output=True, check=True).stdout
    light = bytes(1 if v > 180 else 0 for v in range(256))
    found = []
    for y in range(len(darkest) // width):
        row = darkest[y * width:(y + 1) * width].translate(light)
        found += [(m.start(), y, m.end()) for m in re.finditer(b"\x01{40,}", row)]
    if not found:
        return None
    left, right = min(f[0] for f in found), max(f[2] for f in found)
    top, bottom = min(f[1] for f in found), max(f[1] for f in found)
    return left, top, right - left, bottom - top + 1


def wait_for_the_bar(desktop, place, name):
    """Waits until the screen shows the bar at `place` (left, top, width); returns its rect."""
    def there():
        rect = bar_on_screen(desktop, name)
        return rect and rect[:3] == tuple(place) and rect
    return wait_until(there, 10, f"the bar at {place} (the screen shows {bar_on_screen(desktop, name)})")


class OnLayerSurface(OnDesktop):
    """What a layer surface does alike on every compositor that offers one: the tests act through
    the pointer and keyboard a person has."""

    @classmethod
    def setUpClass(cls):
        if cls is OnLayerSurface:
            raise unittest.SkipTest("run on each compositor that offers layer surfaces")
        super().setUpClass()
        cls.pointer = Pointer(cls.desktop)
        # Whichever pointer the class has at its end (a test may plug in another).
        cls.addClassCleanup(lambda: cls.pointer.stop())

    def type(self, key, ctrl=False):
        """Types the key (with Ctrl held) on the keyboard the desktop has had all along."""
        held = [EVDEV["Control_L"]] if ctrl else []
        for code in held + [EVDEV[key]]:
            self.pointer.say(f"keydown {code}")
        for code in reversed(held + [EVDEV[key]]):
            self.pointer.say(f"keyup {code}")

    def test_a_drag_moves_it_an_edge_widens_it_and_both_are_kept(self):
        self.check_a_drag_moves_it_an_edge_widens_it_and_both_are_kept()

    def whole_screen(self, path):
        return self.desktop.screenshot(path)

    def check_after_each_change_it_shows_what_a_fresh_bar_shows(self):
        self.pointer.to(900, 600)  # off the bars, which a screenshot shows it over
        super().check_after_each_change_it_shows_what_a_fresh_bar_shows()

    def check_a_text_scale_changed_while_open_gives_a_fresh_bars_height_and_look(self):
        self.pointer.to(900, 600)
        super().check_a_text_scale_changed_while_open_gives_a_fresh_bars_height_and_look()

    def rect_now(self, run, place):
        # A second bar may be on the screen: the rows of the bar's light colour where this one's
        # left end is, from its top down.
        shot = ARTEFACTS / f"linux-{self.desktop.name}-rect.png"
        if not self.whole_screen(shot):
            return None
        column = [min(p) > 180 for row in pixels(shot, place[0] + 2, place[1], 1, 60) for p in row]
        height = column.index(False) if False in column else len(column)
        return (*place, height + 1) if height > 10 else None  # and the bar's border below

    def shown_rect(self, run, place):
        return wait_until(lambda: self.rect_now(run, place), 10, f"a bar at {place}")

    def text_scale_at_96_dpi(self):
        """On Wayland GTK takes the text scale from GSettings (GNOME's and Plasma's
        `text-scaling-factor`, kept by dconf on the session bus): a bus of the test's own."""
        # A settings store of the test's own too: dconf's file is read without the bus, and the
        # desktop's later bars would take the raised scale from it.
        env = {"XDG_CONFIG_HOME": str(self.desktop.home / "text-scale"), "GSETTINGS_BACKEND": "dconf"}
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               env=dict(self.desktop.env, **env), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: (bus.terminate(), bus.wait(timeout=10)))
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()

        def scale(factor):
            done = subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "text-scaling-factor", factor],
                                  env=dict(self.desktop.env, **env), capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
        scale("1.0")
        return env, lambda: scale("1.5")

    def hide_with_ctrl_h(self, run, rect):
        # Clicked, it has the keyboard while the pointer is over it; keys typed before the compositor
        # has handed it over are lost, so they go again until the bar has gone.
        self.pointer.to(rect[0] + 40, rect[1] + rect[3] // 2)

        def pressed_and_hidden():
            self.pointer.click()
            self.type("h", ctrl=True)
            return wait_until_or_none(
                lambda: bar_on_screen(run.desktop, f"linux-{self.desktop.name}-hidden.png") is None, 2)
        wait_until(pressed_and_hidden, 20, "the bar hidden by Ctrl+H")
        self.pointer.to(900, 600)

    def widen_by_the_right_edge(self, run, rect, by):
        self.pointer.to(rect[0] + rect[2] - 2, rect[1] + rect[3] // 2)
        self.pointer.drag(by, 0)
        self.pointer.to(900, 600)
        wait_for_the_bar(run.desktop, (rect[0], rect[1], rect[2] + by), f"linux-{self.desktop.name}-widened.png")
        return (rect[0], rect[1], rect[2] + by, rect[3])

    def test_the_caption_ticks_legibly_on_the_bar_unfocused_and_clicked(self):
        """The caption, drawn on a surface of its own under the title, shows through the bar as
        text on the bar's own colour, new captions coming, before and after a click gives the bar
        the keyboard (a new look of the title)."""
        run = self.start("/noclose", ini=settings(200, 150, 160))
        shot = ARTEFACTS / f"linux-{self.desktop.name}-caption.png"
        rect = wait_for_the_bar(run.desktop, (200, 150, 160), shot.name)
        title = (rect[0] + 4, rect[1] + 2, 80, rect[3] - 4)

        def check(when):
            before = pixels(shot, *title) if run.desktop.screenshot(shot) else None
            wait_until(lambda: run.desktop.screenshot(shot) and pixels(shot, *title) != before, 10,
                       f"a new caption {when}")
            area = [p for row in pixels(shot, *title) for p in row]
            bar = max(set(area), key=area.count)
            text = max(area, key=lambda p: contrast(p, bar))
            self.assertGreater(min(bar), 180, f"the bar's light colour behind the caption {when}")
            self.assertGreaterEqual(contrast(text, bar), 4.5, f"text {text} on {bar} {when}")
        check("before any click")
        self.pointer.to(rect[0] + 40, rect[1] + 10)
        self.pointer.click()
        check("after a click on the bar")
        self.pointer.to(900, 600)
        check("with the pointer gone from it")
        # Ended as a session's end ends it, its surfaces taken down in order.
        run.process.terminate()
        run.process.wait(timeout=10)
        # GTK complains where the title's picture is taken before the bar is laid out anew.
        self.assertNotIn(b"CRITICAL", run.process.stderr.read())
        wait_until(lambda: run.desktop.screenshot(shot), 10, "a screenshot after the bar's end")
        self.assertEqual([p.poll() for p in run.desktop.processes], [None] * len(run.desktop.processes),
                         "the compositor outlives the bar")

    def test_a_pointer_that_reports_positions_drags_it(self):
        self.check_a_pointer_that_reports_positions_drags_it()

    def test_the_keyboard_stays_the_users(self):
        self.check_the_keyboard_stays_the_users()

    def check_the_keyboard_stays_the_users(self):
        """The bar takes no keyboard until it is pressed; pressed, it takes it, for Ctrl+H; and gives
        it back as the pointer leaves it, as Ctrl+H hides it and as the user clicks elsewhere. The
        user's own window, which records the keys it gets, tells."""
        self.pointer.to(900, 600)
        witness = Witness(self, self.desktop)
        # Clicked until the keyboard stays with it, as a person clicks a window again that did not
        # answer: sway 1.10 gives a new window the keyboard, and a click that comes before it has
        # the window under the pointer lands on the desktop and takes the keyboard away from it,
        # bar or no bar (seen in 2 of 15 runs without one).
        wait_until(lambda: self.pointer.click() or wait_until_or_none(witness.holds_the_keyboard, 2), 10,
                   f"the keyboard with the user's window clicked ({witness.lines()})")
        run = self.start("/noclose", ini=settings(200, 150, 160))
        wait_for_the_bar(run.desktop, (200, 150, 160), f"linux-{self.desktop.name}-keyboard.png")
        self.type("a")
        witness.wait_for_key("a", "while the bar is shown and never clicked")

        def click_the_bar():
            self.pointer.to(240, 160)
            self.pointer.click()
            witness.wait_for_the_keyboard(False, "once the bar is clicked")

        click_the_bar()
        self.pointer.to(900, 600)
        witness.wait_for_the_keyboard(True, "as the pointer leaves the bar")
        self.type("b")
        witness.wait_for_key("b", "after a click on the bar and the pointer gone from it")

        click_the_bar()
        self.pointer.to(900, 600)
        self.pointer.click()
        witness.wait_for_the_keyboard(True, "clicked after the bar")
        self.type("c")
        witness.wait_for_key("c", "after a click on the bar and one on the window")

        # Ctrl+H pressed on the bar clicked, the pointer still over it: once the pointer leaves, the
        # keyboard is the user's again, and a Ctrl+H after that is the user's window's.
        click_the_bar()
        hidden = uptime_ms()
        self.type("h", ctrl=True)
        wait_until(lambda: bar_on_screen(run.desktop, "linux-layer-hidden.png") is None, 10,
                   "the bar hidden by Ctrl+H after a click on it")
        self.pointer.to(900, 600)
        self.assertNotIn("h", witness.lines(), "Ctrl+H was the bar's")
        witness.wait_for_the_keyboard(True, "as the bar hides")
        self.type("d")
        witness.wait_for_key("d", "while the bar is hidden")
        wait_for_the_bar(run.desktop, (200, 150, 160), f"linux-{self.desktop.name}-keyboard-back.png")
        self.assertGreaterEqual(uptime_ms() - hidden, 8000, "hidden for 8 s")
        self.type("e")
        witness.wait_for_key("e", "once the bar is back")
        self.assert_a_logout_keeps(run, 200, 150, 160)


    # KWin 5.27 tells a layer surface nothing more of the pointer once it is off the surface, even
    # with the button held: an edge dragged faster than the bar widens in a frame is let go there.
    WIDENS_AT_THE_POINTERS_PACE = True

    def check_a_drag_moves_it_an_edge_widens_it_and_both_are_kept(self):
        """A mouse, which tells its travel."""
        run = self.start("/noclose", ini=settings(200, 150, 160))
        wait_for_the_bar(run.desktop, (200, 150, 160), f"linux-{self.desktop.name}-drag-before.png")
        pointer = self.pointer
        pointer.to(260, 160)
        pointer.drag(30, 40)
        wait_for_the_bar(run.desktop, (230, 190, 160), f"linux-{self.desktop.name}-dragged.png")
        if not self.WIDENS_AT_THE_POINTERS_PACE:
            self.assert_a_logout_keeps(run, 230, 190, 160)
            return
        pointer.to(230 + 160 - 2, 200)  # on the right edge, beside the close box
        pointer.drag(40, 0)
        wait_for_the_bar(run.desktop, (230, 190, 200), f"linux-{self.desktop.name}-widened.png")
        pointer.to(231, 200)  # the left edge: the right one stays
        pointer.drag(-20, 0)
        wait_for_the_bar(run.desktop, (210, 190, 220), f"linux-{self.desktop.name}-widened-left.png")
        self.assert_a_logout_keeps(run, 210, 190, 220)

    def is_shown_at(self, run, place):
        """Whether the bar is on the screen at `place` (left, top, width): a condition to wait for."""
        return lambda: (bar_on_screen(run.desktop, f"linux-{self.desktop.name}-dragged-to.png") or ())[:3] == place

    def check_a_pointer_that_reports_positions_drags_it(self):
        """Moved and widened by a pointer that tells only where it is; what is stored is what is
        shown."""
        run = self.start("/noclose", ini=settings(200, 150, 160))
        wait_for_the_bar(run.desktop, (200, 150, 160), f"linux-{self.desktop.name}-positions-before.png")
        at = functools.partial(self.is_shown_at, run)
        self.pointer.drag_to(260, 160, 290, 200, at((230, 190, 160)))
        wait_for_the_bar(run.desktop, (230, 190, 160), f"linux-{self.desktop.name}-positions-dragged.png")
        if not self.WIDENS_AT_THE_POINTERS_PACE:
            self.assert_a_logout_keeps(run, 230, 190, 160)
            return
        self.pointer.drag_to(230 + 160 - 2, 200, 230 + 160 - 2 + 40, 205, at((230, 190, 200)))
        wait_for_the_bar(run.desktop, (230, 190, 200), f"linux-{self.desktop.name}-positions-widened.png")
        self.assert_a_logout_keeps(run, 230, 190, 200)


class SwayLayer(OnLayerSurface):
    """sway offers the layer-shell protocol (version 4): the bar is a layer surface on the overlay
    layer, where its margins say, moved and widened by the program as the pointer goes, taking the
    keyboard when clicked."""

    DESKTOP = "sway-wayland"

    def shown_at(self, run, place, name):
        return wait_for_the_bar(run.desktop, place, name)

    def test_after_each_change_it_shows_what_a_fresh_bar_shows(self):
        self.check_after_each_change_it_shows_what_a_fresh_bar_shows()

    def test_a_text_scale_changed_while_open_gives_a_fresh_bars_height_and_look(self):
        self.check_a_text_scale_changed_while_open_gives_a_fresh_bars_height_and_look()

    def test_placed_at_its_margins_above_a_focused_full_screen_window(self):
        terminal = subprocess.Popen(["weston-terminal"], env=self.desktop.env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (terminal.terminate(), terminal.wait(timeout=10)))
        wait_until(lambda: self.desktop.run("swaymsg", "[app_id=wayland-terminal] fullscreen enable").returncode == 0,
                   10, "a full-screen window")
        run = self.start("/noclose", ini=settings(200, 150, 160))
        self.desktop.run("swaymsg", "[app_id=wayland-terminal] focus")
        rect = self.shown_at(run, (200, 150, 160), "linux-sway-layer.png")
        self.assertLessEqual(rect[3], 30, "the bar's own height")
        self.assertIsNone(run.desktop.sway_window(), "no window of sway's: nothing to tile, float or make full screen")
        self.assert_a_logout_keeps(run, 200, 150, 160)

    def test_far_off_places_and_widths_are_shown_and_kept(self):
        def shown(run):
            return wait_until(lambda: bar_on_screen(run.desktop, "linux-sway-far-off.png"), 20, "the bar on screen")[2]
        self.check_far_off_settings_are_shown_and_kept(shown)

    def test_the_close_box_closes_it(self):
        # Clicked where it is drawn, and pressed while the caption goes on, then let go.
        for held in (False, True):
            with self.subTest(held=held):
                run = self.start("/noclose", ini=settings(200, 150, 160), folder=f"held-{held}")
                shot = ARTEFACTS / "linux-sway-close-box.png"
                rect = self.shown_at(run, (200, 150, 160), shot.name)
                x, y = close_box_in(shot, *rect)
                self.pointer.to(x, y)
                self.pointer.press()
                if held:
                    title = (rect[0] + 4, rect[1] + 2, 60, rect[3] - 4)
                    before = pixels(shot, *title) if run.desktop.screenshot(shot) else None
                    wait_until(lambda: run.desktop.screenshot(shot) and pixels(shot, *title) != before, 10,
                               "a new caption drawn while the button is held")
                self.pointer.release()
                self.assertEqual(run.process.wait(timeout=10), 0, "closed by its close box")
                self.assertEqual(run.ini.read_bytes(), settings(200, 150, 160))

    def test_a_mouse_plugged_in_anew_drags_it(self):
        # A mouse gone and another come (a Bluetooth mouse waking, a KVM switch): the seat has no
        # pointer for a while, then a new one.
        run = self.start("/noclose", ini=settings(200, 150, 160))
        wait_for_the_bar(run.desktop, (200, 150, 160), "linux-sway-replug-before.png")
        self.pointer.to(260, 160)
        self.pointer.drag(10, 10)
        wait_for_the_bar(run.desktop, (210, 160, 160), "linux-sway-replug-first.png")
        self.pointer.stop()
        type(self).pointer = Pointer(self.desktop)
        # As a person moves a mouse just plugged in before using it: until the close box lights up
        # under it, which it does once the program has the new pointer (the compositor tells a
        # program nothing of a pointer it has not yet taken from the seat).
        shot = ARTEFACTS / "linux-sway-replug-box.png"
        rect = wait_for_the_bar(run.desktop, (210, 160, 160), shot.name)
        x, y = close_box_in(shot, *rect)
        # Up and left of the pointer, where the screenshot's cursor, which hangs down and right
        # from its tip, is not drawn.
        unlit = pixels(shot, x - 8, y - 8, 7, 7)

        def lit():
            self.pointer.to(x + (1 if lit.wiggle else 0), y)
            lit.wiggle = not lit.wiggle
            return run.desktop.screenshot(shot) and pixels(shot, x - 8, y - 8, 7, 7) != unlit
        lit.wiggle = False
        wait_until(lit, 10, "the close box lit under the new pointer")
        self.pointer.to(270, 170)
        self.pointer.drag(30, 40)
        wait_for_the_bar(run.desktop, (240, 200, 160), "linux-sway-replugged.png")
        self.assert_a_logout_keeps(run, 240, 200, 160)

    def test_a_drag_the_program_reads_late_moves_it_all_the_same(self):
        # A busy program reads the pointer's coming in, the press and the travel only after all of
        # them: here it is stopped while they happen.
        run = self.start("/noclose", ini=settings(200, 150, 160))
        self.shown_at(run, (200, 150, 160), "linux-sway-late-drag-before.png")
        pointer = self.pointer
        pointer.to(20, 20)
        os.kill(run.process.pid, signal.SIGSTOP)
        try:
            pointer.to(260, 160)
            pointer.drag(30, 40)
        finally:
            os.kill(run.process.pid, signal.SIGCONT)
        self.shown_at(run, (230, 190, 160), "linux-sway-late-dragged.png")
        self.assert_a_logout_keeps(run, 230, 190, 160)

    def test_a_release_read_late_with_a_move_after_it_leaves_the_bar_where_it_was_let_go(self):
        # The bar taken hold of and moved a pixel, then let go and the pointer at once far away,
        # read by a busy program all at once: the move came after the release, and takes nothing
        # along.
        run = self.start("/noclose", ini=settings(200, 150, 160))
        shot = ARTEFACTS / "linux-sway-late-release.png"
        self.shown_at(run, (200, 150, 160), shot.name)
        pointer = self.pointer
        pointer.to(260, 160)
        pointer.press()
        pointer.say("by 1 0")
        rect = self.shown_at(run, (201, 150, 160), shot.name)
        os.kill(run.process.pid, signal.SIGSTOP)
        try:
            pointer.release()
            pointer.to(900, 600)
        finally:
            os.kill(run.process.pid, signal.SIGCONT)
        # Two new captions drawn: the program has read what came while it was stopped.
        title = (rect[0] + 4, rect[1] + 2, 60, rect[3] - 4)
        for _ in range(2):
            before = pixels(shot, *title) if run.desktop.screenshot(shot) else None
            wait_until(lambda: run.desktop.screenshot(shot) and pixels(shot, *title) != before, 10,
                       "a new caption drawn where the bar was let go")
        self.assertEqual(bar_on_screen(run.desktop, shot.name), (201, 150, 160, rect[3]))
        self.assert_a_logout_keeps(run, 201, 150, 160)

    def test_an_edge_dragged_out_and_back_never_shows_a_hole_or_a_piece_past_the_end(self):
        """Screenshots taken at each step of the right edge dragged 10 px at a time, out and back:
        in a row of the bar above its text, the bar's colour runs unbroken from its left
        end to its right, and nothing of it stands past that end (the caption's own surface at the
        old width would leave a strip of desktop, or a piece of the old caption outside)."""
        run = self.start("/noclose", ini=settings(200, 150, 160))
        left, top, width, height = wait_for_the_bar(run.desktop, (200, 150, 160), "linux-sway-edge-before.png")
        shot = ARTEFACTS / "linux-sway-edge-step.png"
        faults = []

        # A row above the text and above the pointer's arrow, which hangs down from the edge it holds.
        y = top + 2
        bar = pixels(ARTEFACTS / "linux-sway-edge-before.png", left + 4, y, 1, 1)[0][0]

        def fault_in(picture):
            row = "".join("1" if max(abs(a - b) for a, b in zip(p, bar)) <= 12 else "0"
                          for p in pixels(picture, left - 10, y, width + 160, 1)[0])
            runs = re.findall(r"1+", row)
            if len(runs) != 1 or row.find("1") != 11:  # inside the bar's 1 px border
                return f"the bar's colour in runs of {[len(r) for r in runs]}, the first from {left - 10 + row.find('1')}"
            return None
        self.pointer.to(left + width - 2, top + height // 2)
        self.pointer.press()
        try:
            for step, dx in enumerate([10] * 8 + [-10] * 8):
                self.pointer.say(f"by {dx} 0")
                if self.desktop.screenshot(shot) and (fault := fault_in(shot)):
                    faults.append(f"step {step}: {fault}")
                    shutil.copy(shot, ARTEFACTS / f"linux-sway-edge-fault-{step}.png")
        finally:
            self.pointer.release()
        self.assertEqual(faults, [])
        wait_for_the_bar(run.desktop, (200, 150, 160), "linux-sway-edge-after.png")

    def test_ctrl_h_hides_it_and_it_comes_back_where_it_was(self):
        run = self.start("/noclose", ini=settings(300, 200, 160))
        self.shown_at(run, (300, 200, 160), "linux-sway-before-hiding.png")
        pointer = self.pointer
        pointer.to(340, 210)
        hidden = None

        def pressed_and_hidden():
            # It takes the keyboard when clicked; a keyboard that wtype makes anew may reach the
            # program after the keys it types, so the keys go again until the bar has gone.
            nonlocal hidden
            pointer.click()
            hidden = hidden or uptime_ms()  # no later than the hide, whichever keys did it
            self.assertEqual(run.desktop.run("wtype", "-M", "ctrl", "-k", "h", "-m", "ctrl").returncode, 0)
            return wait_until_or_none(lambda: bar_on_screen(run.desktop, "linux-sway-hidden.png") is None, 2)
        wait_until(pressed_and_hidden, 20, "the bar hidden by Ctrl+H")
        self.shown_at(run, (300, 200, 160), "linux-sway-back.png")
        self.assertGreaterEqual(uptime_ms() - hidden, 8000, "hidden for 8 s")
        self.assert_a_logout_keeps(run, 300, 200, 160)

    def test_a_place_on_an_output_that_is_gone_shows_it_on_the_first_and_is_kept(self):
        # Stored on a second output to the right of the first (1280 wide), now gone.
        run = self.start("/noclose", ini=settings(1500, 100, 160))
        self.shown_at(run, (1280 - 160, 100, 160), "linux-sway-output-gone.png")
        self.assert_a_logout_keeps(run, 1500, 100, 160, why="the place is the user's until moved")

    def test_the_compositor_going_away_keeps_the_settings(self):
        # GDK ends a Wayland program at once when its compositor goes, and has no word for it: the
        # program saves before. A compositor of its own, to lose.
        desktop = Desktop(self.DESKTOP)
        try:
            run = Run(self, desktop, "/noclose", ini=b"[Visual]\r\nPosX=200\r\nPosY=150\r\nWidth=160\r\n")
            self.addCleanup(run.stop)
            wait_until(lambda: bar_on_screen(desktop, "linux-sway-before-its-end.png"), 20, "the bar on screen")
        finally:
            desktop.stop()
        self.assertEqual(run.process.wait(timeout=10), 0)
        self.assertEqual(run.ini.read_bytes(), settings(200, 150, 160))


class KWinLayer(OnLayerSurface):
    """KWin offers the layer-shell protocol in its version 3: the bar is a layer surface on the
    overlay layer there too. Its fake input drives the pointer and the keyboard."""

    DESKTOP = "kwin-wayland"
    WIDENS_AT_THE_POINTERS_PACE = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Every test here looks at the bar on the screen.
        if not cls.desktop.offers_screenshots():
            raise unittest.SkipTest("KWin offers no screenshots here (KWin 6.3 on a virtual output without a "
                                    "render node has no screenshot interface)")

    def test_placed_at_its_margins_above_a_focused_full_screen_window(self):
        terminal = subprocess.Popen(["weston-terminal"], env=self.desktop.env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (terminal.terminate(), terminal.wait(timeout=10)))
        run = self.start("/noclose", ini=settings(200, 150, 160))
        # KWin 6 names its windows' list and the active one anew.
        make_full_screen = """
            var six = typeof workspace.windowList === "function";
            var list = six ? workspace.windowList() : workspace.clientList();
            for (var i = 0; i < list.length; ++i) {
              if (list[i].resourceClass == "tiverlank") print("TIVERLANK-BAR " + list[i].fullScreen);
              else if (list[i].normalWindow) {
                list[i].fullScreen = true;
                if (six) workspace.activeWindow = list[i]; else workspace.activeClient = list[i];
                print("TIVERLANK-FULL " + list[i].fullScreen);
              }
            }"""
        wait_until(lambda: "TIVERLANK-FULL true" in self.desktop.kwin_script(make_full_screen), 10,
                   "a focused full-screen window")
        rect = wait_for_the_bar(run.desktop, (200, 150, 160), "linux-kwin-layer.png")
        self.assertLessEqual(rect[3], 30, "the bar's own height")
        self.assertNotIn("TIVERLANK-BAR true", self.desktop.kwin_script(make_full_screen), "never full screen")
        self.assert_a_logout_keeps(run, 200, 150, 160)

    def test_a_finger_drags_and_widens_it_and_leaves_the_keyboard_the_users(self):
        """KWin hands a layer surface the touches that begin on it, and the keyboard as the finger
        comes down: a finger moves the bar and widens it by an edge (touches stay the bar's off it,
        so a fast finger widens it too), once lifted the keys are the user's window's again, and a
        tap on its close box closes it."""
        self.pointer.to(900, 600)
        witness = Witness(self, self.desktop)
        wait_until(lambda: self.pointer.click() or wait_until_or_none(witness.holds_the_keyboard, 2), 10,
                   f"the keyboard with the user's window clicked ({witness.lines()})")
        run = self.start("/noclose", ini=settings(200, 150, 160))
        wait_for_the_bar(run.desktop, (200, 150, 160), "linux-kwin-finger-before.png")
        at = functools.partial(self.is_shown_at, run)
        self.pointer.drag_to(260, 160, 290, 200, at((230, 190, 160)), finger=True)
        wait_for_the_bar(run.desktop, (230, 190, 160), "linux-kwin-finger-dragged.png")
        witness.wait_for_the_keyboard(True, "once the finger is lifted")
        self.type("a")
        witness.wait_for_key("a", "after a drag by a finger")
        # The right edge, beside the close box, pulled out.
        self.pointer.drag_to(230 + 160 - 2, 200, 230 + 160 - 2 + 40, 205, at((230, 190, 200)), finger=True)
        shot = ARTEFACTS / "linux-kwin-finger-widened.png"
        rect = wait_for_the_bar(run.desktop, (230, 190, 200), shot.name)
        witness.wait_for_the_keyboard(True, "once the finger that widened the bar is lifted")
        # A tap on the close box where it is drawn.
        x, y = close_box_in(shot, *rect)
        self.pointer.say(f"touchdown {x} {y}")
        self.pointer.say("touchup")
        self.assertEqual(run.process.wait(timeout=10), 0, "closed by a tap on its close box")
        self.assertEqual(run.ini.read_bytes(), settings(230, 190, 200))


class PhocLayer(OnLayerSurface):
    """phoc, the phone compositor, offers the layer-shell protocol in its version 4. Like KWin it
    tells a layer surface nothing of a pointer off it, even with its button held, and here the
    test's pointer outruns the bar at once: the drags are tested on sway and KWin."""

    DESKTOP = "phoc"
    test_a_drag_moves_it_an_edge_widens_it_and_both_are_kept = None
    test_a_pointer_that_reports_positions_drags_it = None


class LabwcLayer(OnLayerSurface):
    """labwc, a stacking compositor (layer-shell version 4), where the archive has it (Debian 13)."""

    DESKTOP = "labwc"

    @classmethod
    def setUpClass(cls):
        if not shutil.which("labwc"):
            raise unittest.SkipTest("labwc is not installed (Debian 13 has it, Debian 12 not)")
        super().setUpClass()

    # As on sway, the other layer-shell compositor of the wlroots family.
    shown_at = SwayLayer.shown_at
    test_far_off_places_and_widths_are_shown_and_kept = SwayLayer.test_far_off_places_and_widths_are_shown_and_kept
    test_the_close_box_closes_it = SwayLayer.test_the_close_box_closes_it
    test_ctrl_h_hides_it_and_it_comes_back_where_it_was = SwayLayer.test_ctrl_h_hides_it_and_it_comes_back_where_it_was
    test_a_place_on_an_output_that_is_gone_shows_it_on_the_first_and_is_kept = (
        SwayLayer.test_a_place_on_an_output_that_is_gone_shows_it_on_the_first_and_is_kept)
    test_the_compositor_going_away_keeps_the_settings = SwayLayer.test_the_compositor_going_away_keeps_the_settings


class SwayTwoOutputs(OnDesktop):
    """Two outputs side by side: 1280 by 720, and right of it 1920 by 1080."""

    DESKTOP = "sway-wayland"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.desktop.run("swaymsg", "create_output").returncode != 0:
            raise AssertionError("no second output")
        cls.pointer = Pointer(cls.desktop, 3200, 1080)
        cls.addClassCleanup(cls.pointer.stop)

    def bar_shown(self, name):
        """The bar on screen once sway has drawn the second output anew: it leaves what a layer
        surface showed there before it moved (sway 1.7, on an output made by create_output)."""
        self.repaints = getattr(self, "repaints", 0) + 1
        self.desktop.run("swaymsg", "output HEADLESS-2 background", "#30303%d" % (self.repaints % 2), "solid_color")
        return bar_on_screen(self.desktop, name)

    def at_rest(self, name, where, what):
        """The bar's rect once where(rect) holds and the bar stands still, as a person waits for it
        before taking it again: two screenshots show it at one place, and its caption moved on
        between them, so the program was drawing, not stalled (a loaded program may still be
        following a drag when a first screenshot is taken)."""
        last = []

        def still():
            rect = where(self.bar_shown(name))
            seen = rect and (rect, pixels(ARTEFACTS / name, *rect))
            earlier, last[:] = last[:], [seen] if seen else []
            return seen and earlier and earlier[0][0] == rect and earlier[0][1] != seen[1] and rect
        return wait_until(still, 20, what)

    def test_a_drag_follows_the_pointer_to_the_other_output_and_keeps_the_bar_whole(self):
        run = self.start("/noclose", ini=settings(1000, 100, 160))
        wait_for_the_bar(run.desktop, (1000, 100, 160), "linux-sway-two-before.png")
        self.pointer.to(1050, 110)
        self.pointer.drag(400, 0)  # the pointer ends on the second output

        def on_the_second(rect):
            return rect and rect[0] >= 1280 and rect[2] == 160 and rect
        # As far as the pointer took it, less the travel told while the surface was made anew on
        # the other output (the compositor tells none until the new one has the pointer).
        across = self.at_rest("linux-sway-two-across.png", on_the_second, "the bar at rest on the second output")
        self.assertLessEqual(across[0], 1400, across)
        self.pointer.to(across[0] + 50, 110)
        self.pointer.drag(0, 1200)  # down past the bottom: held whole on the output
        bottom = self.at_rest("linux-sway-two-bottom.png", lambda r: on_the_second(r) and r[1] == 1080 - 22 and r,
                              "the bar at rest at the second output's bottom")
        self.assert_a_logout_keeps(run, bottom[0], 1080 - 22, 160)

    def test_a_place_on_the_second_output_is_shown_there(self):
        run = self.start("/noclose", ini=settings(1500, 100, 160))
        # grim shoots the whole layout: the second output lies right of the first.
        # As long as a drag's rest is waited for: a loaded machine starts the program slowly.
        wait_until(lambda: (self.bar_shown("linux-sway-second-output.png") or ())[:3] == (1500, 100, 160), 20,
                   "the bar at 1500, 100 on the second output")
        self.assert_a_logout_keeps(run, 1500, 100, 160)


if __name__ == "__main__":
    unittest.main()
