"""What the end-to-end tests of the native Linux tiverlank share: the program run on a desktop of
its own (desktops.py starts each on a free display and ends it when its tests are done), what is
watched of it, and the checks every family of desktops runs (OnDesktop).

ctest gives TIVERLANK_BIN and TIVERLANK_ARTEFACTS. Each test copies the program into a folder of its
own, so each has its own settings file.
"""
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

    def __init__(self, name, ms, log=False):
        self.file = ARTEFACTS / "boot-clocks" / name
        self.file.parent.mkdir(parents=True, exist_ok=True)
        # Each reading the program makes, where asked for.
        self.log = self.file.with_name(self.file.name + ".read") if log else None
        if self.log:
            self.log.unlink(missing_ok=True)
        self.set(ms)

    def readings(self):
        """The moments the program has read so far, in order (with `log`)."""
        return [int(line) for line in self.log.read_text().split()] if self.log.exists() else []

    def set(self, ms, then=None):
        """The clock at `ms`; with `then`, at `ms` for one reading, and at `then` for every later one."""
        new = self.file.with_name(self.file.name + ".new")
        new.write_text(str(ms) if then is None else f"{ms} {then}")
        new.replace(self.file)

    def env(self):
        env = {"LD_PRELOAD": BOOT_CLOCK_LIB, "TIVERLANK_BOOT_CLOCK": str(self.file)}
        if self.log:
            env["TIVERLANK_BOOT_CLOCK_LOG"] = str(self.log)
        return env


def differing_pixels(picture, other):
    """How many pixels differ between two pictures of one size (rows of pixels)."""
    return sum(a != b for row_a, row_b in zip(picture, other) for a, b in zip(row_a, row_b))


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
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                # Not ending as a logout ends it is a fault the test reports; the program is not
                # left running on a shared machine for it.
                self.process.kill()
                self.process.wait()
                raise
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
        differing = differing_pixels(*seen) if seen else None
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
            try:
                fresh_rect = self.shown_rect(fresh, fresh_place)
                self.assertEqual(fresh_rect[2:], rect[2:], f"{what}: a fresh bar of the same size")
                self.assert_shows_the_same(rect, fresh_rect, what)
            finally:
                fresh.stop()  # gone before the next step, whose pictures it would be in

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

    def check_the_frozen_second_shows_the_caption_last_worked_out(self):
        """Closing itself, the bar stands still for a second on the last caption it worked out. The
        bar's boot clock gives one reading a hundredth before its close and every later one past it:
        whichever wake the close falls in, the screen then shows what a fresh bar at the moment before
        shows."""
        if not BOOT_CLOCK_LIB:
            self.skipTest("the boot clock library is built with the tests")
        started, last = 7384560, 7384560 + 5190  # 2:03 04.56, and the last hundredth before its close
        fresh_place = (100, 300, 220)
        fresh = self.start("/noclose", ini=settings(*fresh_place), folder="fresh",
                           env=BootClock(f"{self.desktop.name}-frozen-fresh", last).env())
        fresh_rect = self.shown_rect(fresh, fresh_place)
        place = (100, 100, 220)
        clock = BootClock(f"{self.desktop.name}-frozen", started, log=True)
        run = self.start(ini=settings(*place), env=clock.env())  # closes itself, by its own clock
        rect = self.shown_rect(run, place)
        closing = started + 5300
        clock.set(last, then=closing)
        # Read once at `last`, whichever wake that was; the next reading closes it.
        wait_until(lambda: closing in clock.readings(), 10, "the bar reading its clock past its close")
        shot = ARTEFACTS / f"linux-{self.desktop.name}-frozen.png"
        self.assertTrue(self.whole_screen(shot))
        self.assertIsNone(run.process.poll(), "the bar still there, standing still, when the picture was taken")
        differing = differing_pixels(pixels(shot, *rect), pixels(shot, *fresh_rect))
        self.assertEqual(differing, 0, f"the frozen bar shows {differing} pixels other than a fresh bar at its "
                                       f"last moment read (see {shot.name})")
        run.wait_exit(15)
        self.assertEqual(run.process.returncode, 0)

    # What the desktop's settings panel sets, as X11's XSETTINGS (through the settings daemon every X
    # desktop runs) and Wayland's GSettings name it, and their values at the start.
    X11_SETTINGS = {"text-scale": lambda factor: ("Xft/DPI", str(round(96 * 1024 * float(factor)))),
                    "theme": lambda name: ("Net/ThemeName", f'"{name}"')}
    AT_THE_START = {"text-scale": "1.0", "theme": "Adwaita"}

    def desktop_settings(self):
        """The desktop's settings as a settings daemon of the test's own holds them (text at 100 %,
        Adwaita); returns the environment its programs run in and the call that changes one
        (setting, value) as the desktop's settings panel does, once the daemon has it."""
        conf = self.desktop.home / "xsettingsd.conf"
        held = dict(self.X11_SETTINGS[k](v) for k, v in self.AT_THE_START.items())

        def write():
            conf.write_text("".join(f"{name} {value}\n" for name, value in held.items()))
        write()
        daemon = subprocess.Popen(["xsettingsd", "-c", str(conf)], env=self.desktop.env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (daemon.terminate(), daemon.wait(timeout=10)))

        def holds(name, value):
            return lambda: f"{name} {value}" in self.desktop.run("dump_xsettings").stdout
        wait_until(holds(*self.X11_SETTINGS["text-scale"]("1.0")), 10, "the settings daemon started")

        def change(setting, value):
            name, value = self.X11_SETTINGS[setting](value)
            held[name] = value
            write()
            daemon.send_signal(signal.SIGHUP)
            wait_until(holds(name, value), 10, f"the settings daemon with {name} {value}")
        return {}, change

    def check_a_text_scale_changed_while_open_gives_a_fresh_bars_height_and_look(self):
        """The desktop's text scale raised from 100 to 150 % while the bar is open: the bar takes the
        height and the look of a bar started at 150 %."""
        self.check_a_setting_changed_while_open("text-scale", "1.5", taller=True)

    def check_a_theme_changed_while_open_gives_a_fresh_bars_look(self):
        """The desktop's theme changed while the bar is open and its clock stands still: the bar takes
        the look of a bar started with that theme at once, not at its next caption."""
        self.check_a_setting_changed_while_open("theme", "HighContrastInverse")

    def check_a_setting_changed_while_open(self, setting, value, taller=False):
        if not BOOT_CLOCK_LIB:
            self.skipTest("the boot clock library is built with the tests")
        env, change = self.desktop_settings()
        place = (100, 100, 220)
        run = self.start("/noclose", ini=settings(*place),
                         env=dict(env, **BootClock(f"{self.desktop.name}-{setting}", 36000000).env()))
        before = self.shown_rect(run, place)
        shot = ARTEFACTS / f"linux-{self.desktop.name}-{setting}-before.png"
        wait_until(lambda: self.whole_screen(shot), 10, "a picture of the bar")
        looked = pixels(shot, *before)
        change(setting, value)
        fresh_place = (100, 300, 220)
        fresh = self.start("/noclose", ini=settings(*fresh_place), folder="fresh",
                           env=dict(env, **BootClock(f"{self.desktop.name}-{setting}-fresh", 36000000).env()))
        fresh_rect = self.shown_rect(fresh, fresh_place)
        if taller:
            self.assertGreater(fresh_rect[3], before[3], f"a bar started with {setting} {value} is higher")
        now = wait_until(lambda: (rect := self.rect_now(run, place)) and rect[3] == fresh_rect[3] and rect, 10,
                         f"the bar {fresh_rect[3]} px high (it is {self.rect_now(run, place)})")
        self.assert_shows_the_same(now, fresh_rect, setting)
        self.assertNotEqual(pixels(ARTEFACTS / f"linux-{self.desktop.name}-{setting}.png", *now), looked,
                            f"{setting} {value} changes the bar's look")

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
