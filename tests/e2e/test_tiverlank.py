"""End-to-end tests of Tiverlank.exe as it ships (the 32-bit file), under Wine in an Xvfb display.

ctest gives WINEPREFIX, DISPLAY, TIVERLANK_EXE, TIVERLANK_PROBE and TIVERLANK_ARTEFACTS.
Each test copies the executable into a folder of its own, so each has its own settings file.

Where this machine runs i386 code only through an emulator, the program starts seconds late
and runs slower than the clock. Timings are therefore read off the program's own captions
(the uptime it showed, recorded by the probe as they change), not off seconds since launch.
"""
import os
import re
import shutil
import subprocess
import time
import unittest
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from captions import CAPTION_PATTERN, caption_ms, expected_caption  # noqa: E402

EXE = Path(os.environ.get("TIVERLANK_EXE", "Tiverlank.exe"))
PROBE = Path(os.environ.get("TIVERLANK_PROBE", "probe.exe"))
ARTEFACTS = Path(os.environ.get("TIVERLANK_ARTEFACTS", "artefacts"))
VERSION = os.environ["TIVERLANK_VERSION"]
WORK = ARTEFACTS / "runs"

WS_MAXIMIZEBOX = 0x10000
WS_MINIMIZEBOX = 0x20000
WS_THICKFRAME = 0x40000
WS_SYSMENU = 0x80000
WS_CAPTION = 0xC00000
WS_EX_TOOLWINDOW = 0x80
WS_EX_TOPMOST = 0x8
WS_EX_APPWINDOW = 0x40000



SM_CXMINTRACK = 34


def from_nothing(width=112):
    """The settings file as a close writes it when there was none. Wine holds a captioned
    window to its minimum tracking width, so the width is what the window had."""
    return (b"[Visual]\r\nPosX=400\r\nPosY=300\r\nWidth=%d\r\n\r\n"
            b"[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n" % width)


def width_of(form):
    return form["rect"][2] - form["rect"][0]


def wine_env():
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all")
    env["LC_ALL"] = "ja_JP.UTF-8"
    return env


def probe(*args):
    for attempt in range(3):
        try:
            out = subprocess.run(["wine", str(PROBE), *map(str, args)], env=wine_env(), capture_output=True,
                                 timeout=10)
            return out.returncode, out.stdout.decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            if attempt == 2:
                raise


def windows():
    """The tick counts before and after reading, and every top-level window."""
    _, out = probe("windows")
    ticks, rows = [], []
    for line in out.splitlines():
        f = line.split("\t")
        if f[0] == "tick":
            ticks.append(int(f[1]))
            continue
        if len(f) < 15:
            continue
        rows.append({"hwnd": f[0], "pid": f[1], "cls": f[2], "visible": f[3] == "1", "style": int(f[4], 16),
                     "exstyle": int(f[5], 16), "owner": f[6], "rect": tuple(map(int, f[7:11])),
                     "client": (int(f[11]), int(f[12])), "title": f[13], "texts": f[14].split("\x1f")[:-1]})
    return (ticks[0], ticks[-1]) if ticks else None, rows


def find(cls, rows, visible_only=False):
    return [w for w in rows if w["cls"] == cls and (w["visible"] or not visible_only)]


def focus_program():
    """Gives the keyboard to the program's window (its X window is named by its caption)."""
    for _ in range(50):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", CAPTION_PATTERN],
                               capture_output=True, text=True).stdout.split()
        if found:
            subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], check=True)
            return
        time.sleep(0.1)
    raise AssertionError("no X window carries the program's caption")


def keys(*xdotool_args):
    subprocess.run(["xdotool", *map(str, xdotool_args)], check=True)


def hide_with_ctrl_h(run):
    """Ctrl+H pressed as a person does, H released while Ctrl is still held; waits for the hide."""
    focus_program()
    keys("keydown", "Control_L")
    keys("key", "h")
    keys("keyup", "Control_L")
    hidden, _, _ = run.wait_for(lambda rows: [w for w in find("TForm1", rows) if not w["visible"]], 5)
    if not hidden:
        raise AssertionError("Ctrl+H did not hide the window")


SM_CXFRAME, SM_CYFRAME, SM_CXSIZE, SM_CYCAPTION = 32, 33, 30, 4


def metric(index):
    return int(probe("metric", index)[1])


def desktop_origin():
    """Where Wine's virtual desktop is on the X display: windows' places are the desktop's."""
    found = subprocess.run(["xdotool", "search", "--name", "Wine desktop", "getwindowgeometry"], capture_output=True,
                           text=True).stdout
    place = re.search(r"Position: (-?\d+),(-?\d+)", found)
    return (int(place.group(1)), int(place.group(2))) if place else (0, 0)


def drag_with_the_mouse(at, by, origin):
    """Pressed at `at` of the desktop, moved 4 px at a time by `by` pixels across, then let go."""
    x, y = at[0] + origin[0], at[1] + origin[1]
    keys("mousemove", x, y)
    keys("mousedown", 1)
    step = 4 if by > 0 else -4
    for moved in range(step, by + step, step):
        keys("mousemove", x + moved, y)
    keys("mouseup", 1)


def click_the_close_box(rect, origin):
    """Clicks where Windows draws the close box of a window at `rect`: the caption's last button."""
    right, top = rect[2] - metric(SM_CXFRAME), rect[1] + metric(SM_CYFRAME)
    keys("mousemove", origin[0] + right - metric(SM_CXSIZE) // 2, origin[1] + top + metric(SM_CYCAPTION) // 2)
    keys("click", 1)


def screenshot(name):
    ARTEFACTS.mkdir(parents=True, exist_ok=True)
    subprocess.run(["import", "-window", "root", str(ARTEFACTS / name)], check=True)


class Titles:
    """The probe recording the program's window titles from before its start until its window
    is gone: (tick seen, title) pairs, then the tick the window was gone at."""

    def __init__(self, timeout_ms=120000):
        self.process = subprocess.Popen(["wine", str(PROBE), "titles", "TForm1", str(timeout_ms)], env=wine_env(),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        assert self.process.stdout.readline().strip() == b"ready"

    def result(self, timeout=120):
        out, _ = self.process.communicate(timeout=timeout)
        shown, gone = [], None
        for line in out.decode("utf-8", "replace").splitlines():
            first, _, rest = line.partition("\t")
            if first == "gone":
                gone = int(rest)
            elif re.match(CAPTION_PATTERN, rest):
                shown.append((int(first), rest))
        return shown, gone

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Run:
    """One start of Tiverlank.exe in a fresh folder of its own."""

    def __init__(self, test, *args, ini=None, folder="app", ini_is_folder=False, record_titles=False):
        self.dir = WORK / test.id().split(".")[-1] / folder
        shutil.rmtree(self.dir.parent, ignore_errors=True)
        self.dir.mkdir(parents=True)
        shutil.copy(EXE, self.dir / "Tiverlank.exe")
        self.ini = self.dir / "Tiverlank.ini"
        if ini is not None:
            self.ini.write_bytes(ini)
        if ini_is_folder:
            (self.ini / "inside").mkdir(parents=True)
        # Only where a test reads them: the recorder polls every millisecond.
        self.titles = Titles() if record_titles else None
        self.process = subprocess.Popen(["wine", str(self.dir / "Tiverlank.exe"), *args], cwd=self.dir,
                                        env=wine_env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started = time.monotonic()

    def wait_for(self, predicate, timeout):
        """Polls the windows until predicate(rows) gives something true; returns it and when."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            tick, rows = windows()
            found = predicate(rows)
            if found:
                return found, time.monotonic(), tick
            time.sleep(0.05)
        return None, time.monotonic(), None

    def caption(self, timeout=30):
        """The program's caption as it is now."""
        found, _, _ = self.wait_for(lambda rows: find("TForm1", rows), timeout)
        if not found:
            raise AssertionError(f"no window (process exit code: {self.process.poll()})")
        return found[0]["title"]

    def captions_move_on(self, than, by_ms, timeout=30):
        """Waits until the caption shows `by_ms` more uptime than the caption `than` (or than the
        first caption seen, where `than` is none, as the title a window has before its first tick):
        the program has run its loop that far on its own clock."""
        if not re.match(CAPTION_PATTERN, than or ""):
            found, _, _ = self.wait_for(lambda rows: [w for w in find("TForm1", rows)
                                                      if re.match(CAPTION_PATTERN, w["title"])], timeout)
            if not found:
                raise AssertionError(f"no caption (process exit code: {self.process.poll()})")
            than = found[0]["title"]

        def moved(rows):
            forms = find("TForm1", rows)
            return forms and re.match(CAPTION_PATTERN, forms[0]["title"]) and \
                caption_ms(forms[0]["title"]) - caption_ms(than) >= by_ms and forms[0]
        found, _, _ = self.wait_for(moved, timeout)
        if not found:
            raise AssertionError(f"the caption did not move {by_ms} ms on from {than}")
        return found

    def form(self, timeout=60):
        # Generous: the first program a fresh Wine prefix starts can take long to come up.
        found, when, _ = self.wait_for(lambda rows: find("TForm1", rows, visible_only=True), timeout)
        if not found:
            raise AssertionError(f"the window did not appear (process exit code: {self.process.poll()})")
        return found[0], when

    def wait_closed(self, timeout=30):
        _, when, _ = self.wait_for(lambda rows: not find("TForm1", rows), timeout)
        self.process.wait(timeout=15)
        return when

    def stop(self):
        if self.process.poll() is None:
            for w in find("TForm1", windows()[1]):
                probe("close", w["hwnd"])
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
        if self.titles:
            self.titles.stop()


class TiverlankTest(unittest.TestCase):
    def start(self, *args, **kwargs):
        run = Run(self, *args, **kwargs)
        self.addCleanup(run.stop)
        return run

    def assert_closed_itself(self, run):
        """The program closed by its own clock: captions over about 5.2 s of uptime (its close
        comes at the first tick more than 5200 ms after its start), the last one kept about a
        second (its pause before closing), then the window gone."""
        run.wait_closed(60)
        shown, gone = run.titles.result()
        self.assertTrue(shown and gone, f"captions {shown[:3]}..., gone at {gone}")
        span = caption_ms(shown[-1][1]) - caption_ms(shown[0][1])
        self.assertTrue(4500 <= span <= 5200, f"captions from {shown[0][1]} to {shown[-1][1]}")
        kept = gone - shown[-1][0]
        self.assertTrue(950 <= kept <= 3000, f"the last caption stayed {kept} ms")
        return shown

    def close_and_read_box(self, run, form):
        probe("close", form["hwnd"])
        box, _, _ = run.wait_for(lambda rows: find("#32770", rows, visible_only=True), 30)
        return box[0] if box else None


class Captions(TiverlankTest):
    def test_default_run_shows_the_uptime_then_closes_itself_and_saves(self):
        run = self.start(folder="稼働時間ツール", record_titles=True)  # a folder name that is not ASCII
        form, _ = run.form()
        width = width_of(form)
        captions = self.assert_closed_itself(run)
        self.assertGreaterEqual(len({title for _, title in captions}), 10, "the caption keeps moving")
        # Each caption is the counter's uptime, written as worked out here, when the probe saw it: a
        # moment before, or a good part of a second where a busy machine held an emulated program up.
        for seen, title in captions:
            shown = caption_ms(title)
            self.assertEqual(title, expected_caption(shown))
            self.assertTrue(seen - 2000 <= shown <= seen, f"{title} seen at tick {seen}")
        steps = [caption_ms(b[1]) - caption_ms(a[1]) for a, b in zip(captions, captions[1:])]
        self.assertTrue(all(step > 0 for step in steps), "the uptime only goes forward")
        # Wine holds a captioned window to its smallest width, which differs between its versions.
        self.assertEqual(width, max(112, int(probe("metric", SM_CXMINTRACK)[1])))
        self.assertEqual(run.ini.read_bytes(), from_nothing(width))


class KeepingOpen(TiverlankTest):
    def check_keeps_open(self, run):
        form, _ = run.form()
        # Past the automatic close by the program's own clock: 10.5 s of captions.
        run.captions_move_on(form["title"], 10500, timeout=60)
        self.assertTrue(find("TForm1", windows()[1], visible_only=True), "still open after 10 s")
        return form

    def test_switches_that_keep_the_window_open(self):
        for switch in ["/noclose", "-NOCLOSE"]:
            with self.subTest(switch=switch):
                run = self.start(switch)
                form = self.check_keeps_open(run)
                probe("close", form["hwnd"])
                run.wait_closed()
                self.assertEqual(run.ini.read_bytes(), from_nothing(width_of(form)), "a close by request saves")

    def test_arguments_that_do_not_count(self):
        for switch in ["noclose", "--noclose"]:
            with self.subTest(switch=switch):
                run = self.start(switch, record_titles=True)
                run.form()
                self.assert_closed_itself(run)

    def test_noclose_in_the_file_keeps_it_open_and_alt_f4_saves(self):
        run = self.start(ini=b"[Customize]\r\nNoClose=1\r\n")
        form = self.check_keeps_open(run)
        focus_program()
        keys("key", "alt+F4")
        run.wait_closed()
        self.assertEqual(run.ini.read_bytes(), b"[Customize]\r\nNoClose=1\r\nNoBeep=0\r\n\r\n"
                                               b"[Visual]\r\nPosX=400\r\nPosY=300\r\nWidth=%d\r\n\r\n"
                                               % width_of(form))


class Window(TiverlankTest):
    def test_place_and_width_come_from_the_file_and_other_keys_survive(self):
        run = self.start("/noclose",
                         ini=b"[visual]\r\nposx=0x64\r\nPOSY=$32\r\nwidth=200\r\n[Other]\r\n\x83e\x83X\x83g=keep me\r\n")
        form, _ = run.form()
        left, top, right, _ = form["rect"]
        self.assertEqual((left, top, right - left), (100, 50, 200))
        probe("setpos", form["hwnd"], 30, 40, 250, 27)  # a user's drag
        probe("close", form["hwnd"])
        run.wait_closed()
        self.assertEqual(run.ini.read_bytes(),
                         b"[visual]\r\nPosX=30\r\nPosY=40\r\nWidth=250\r\n\r\n[Other]\r\n\x83e\x83X\x83g=keep me\r\n\r\n"
                         b"[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n")

    def test_far_off_places_and_widths_run_and_are_written_as_the_window_is(self):
        # Whatever the file holds, the window comes up and ticks, and a close writes the window's
        # place and width as Windows holds it (on the screen, no narrower than its caption needs).
        for i, (left, top, width) in enumerate([(200, 150, 40000), (200, 150, 2147483647), (200, 150, 0),
                                                (200, 150, -5), (2147483647, -2147483648, 160),
                                                (-2147483648, 2147483647, -2147483648)]):
            with self.subTest(place=(left, top, width)):
                run = self.start("/noclose", ini=b"[Visual]\r\nPosX=%d\r\nPosY=%d\r\nWidth=%d\r\n" % (left, top, width),
                                 folder=f"far-off-{i}")
                run.form()
                form = run.captions_move_on(None, 100)
                shown = (form["rect"][0], form["rect"][1], width_of(form))
                self.assertGreater(shown[2], 0)
                probe("close", form["hwnd"])
                run.wait_closed()
                self.assertEqual(run.process.returncode, 0)
                self.assertEqual(run.ini.read_bytes(), b"[Visual]\r\nPosX=%d\r\nPosY=%d\r\nWidth=%d\r\n\r\n"
                                                       b"[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n" % shown)

    def test_widened_by_its_edges_with_the_mouse_it_keeps_its_top(self):
        """The right edge and then the left one, grabbed with the mouse near their top (where Windows
        sizes from the corner) and dragged out in Wine's desktop, with Windows' own frames; then its
        close box clicked: the bar never moved up or down, and the file holds what it shows."""
        run = self.start("/noclose", ini=b"[Visual]\r\nPosX=400\r\nPosY=300\r\nWidth=200\r\n")
        form, _ = run.form()
        left, top, right, bottom = form["rect"]
        origin = desktop_origin()
        # The right edge followed the mouse to its place; the left one moved out (Wine's sizing takes
        # the pointer's offset from the edge as it likes), and neither moved the top or the bottom.
        for grab, by, widened in (((right - 2, top + 3), 40, lambda r: r == (left, top, right + 40, bottom)),
                                  ((left + 1, top + 3), -32, lambda r: r[0] < left - 24 and r[1:] == (top, right + 40, bottom))):
            drag_with_the_mouse(grab, by, origin)
            found, _, _ = run.wait_for(lambda rows: [w for w in find("TForm1", rows) if widened(w["rect"])], 10)
            self.assertTrue(found, f"dragged by {by}, it is at {find('TForm1', windows()[1])[0]['rect']}")
        shown = found[0]["rect"]
        click_the_close_box(shown, origin)
        run.wait_closed()
        self.assertEqual(run.ini.read_bytes(), b"[Visual]\r\nPosX=%d\r\nPosY=300\r\nWidth=%d\r\n\r\n"
                                               b"[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n"
                                               % (shown[0], shown[2] - shown[0]))

    def test_maximised_by_the_window_system_it_stores_its_own_place(self):
        """Maximised as a window manager's button or Windows' snapping does it, then closed with its
        close box where it is drawn: the file holds the place and width the bar had, not the screen's."""
        run = self.start("/noclose", ini=b"[Visual]\r\nPosX=400\r\nPosY=300\r\nWidth=200\r\n")
        form, _ = run.form()
        probe("maximize", form["hwnd"])
        maximised, _, _ = run.wait_for(lambda rows: [w for w in find("TForm1", rows) if width_of(w) > 900], 10)
        self.assertTrue(maximised, "maximised")
        click_the_close_box(maximised[0]["rect"], desktop_origin())
        run.wait_closed()
        self.assertEqual(run.ini.read_bytes(), b"[Visual]\r\nPosX=400\r\nPosY=300\r\nWidth=200\r\n\r\n"
                                               b"[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n")

    def test_top_most_title_bar_only_and_no_taskbar_button(self):
        run = self.start("/noclose")
        form, _ = run.form()
        screenshot("window.png")
        self.assertTrue(form["exstyle"] & WS_EX_TOPMOST)
        self.assertEqual(form["style"] & WS_CAPTION, WS_CAPTION)
        self.assertTrue(form["style"] & WS_SYSMENU)
        self.assertTrue(form["style"] & WS_THICKFRAME)
        self.assertFalse(form["style"] & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))
        self.assertEqual(form["client"][1], 0, "no client area")
        height = form["rect"][3] - form["rect"][1]

        probe("setpos", form["hwnd"], 400, 300, 240, 300)
        _, rows = windows()
        resized = find("TForm1", rows)[0]
        self.assertEqual(resized["rect"][3] - resized["rect"][1], height, "it cannot be made taller")
        self.assertEqual(resized["rect"][2] - resized["rect"][0], 240, "its width follows the user")

        own = [w for w in rows if w["pid"] == form["pid"] and w["visible"]]
        buttons = [w for w in own if (w["owner"] == "0" and not w["exstyle"] & WS_EX_TOOLWINDOW)
                   or w["exstyle"] & WS_EX_APPWINDOW]
        self.assertEqual(buttons, [], "no visible window of the program carries a taskbar button")
        application = find("TApplication", rows)
        self.assertEqual(len(application), 1)
        self.assertEqual(form["owner"], application[0]["hwnd"])

    def test_ctrl_h_hides_for_eight_seconds(self):
        run = self.start("/noclose", record_titles=True)
        run.form()
        hide_with_ctrl_h(run)
        back, _, _ = run.wait_for(lambda rows: find("TForm1", rows, visible_only=True), 30)
        self.assertTrue(back, "and it comes back")
        # The clock stands still while the window is away: by the captions, for 8 s of uptime.
        run.captions_move_on(back[0]["title"], 100)
        probe("close", back[0]["hwnd"])
        run.wait_closed(30)
        shown, _ = run.titles.result()
        gaps = [caption_ms(b[1]) - caption_ms(a[1]) for a, b in zip(shown, shown[1:])]
        self.assertTrue(8000 <= max(gaps) <= 8600, f"the longest pause between captions: {max(gaps)} ms")

    def test_h_with_other_modifiers_does_not_hide(self):
        run = self.start("/noclose")
        run.form()
        for modifiers in [[], ["Shift_L", "Control_L"], ["Control_L", "Alt_L"]]:
            with self.subTest(modifiers=modifiers):
                focus_program()
                if modifiers:
                    keys("keydown", *modifiers)
                before = run.caption()
                keys("key", "h")
                if modifiers:
                    keys("keyup", *modifiers)
                # Handled once the caption has moved on: a hide would stop it for 8 s.
                run.captions_move_on(before, 500, timeout=6)
                self.assertTrue(find("TForm1", windows()[1], visible_only=True), "still shown")


class InPrefix(TiverlankTest):
    """Tests in a Wine prefix of their own, made by prepare(prefix) (from the shared one or
    from nothing) and given its own server and a window holding the virtual desktop up."""

    @classmethod
    def prepare(cls, prefix):
        raise NotImplementedError

    @classmethod
    def setUpClass(cls):
        cls.saved_prefix = os.environ["WINEPREFIX"]
        prefix = Path(f"{cls.saved_prefix}-{cls.__name__.lower()}")
        os.environ["WINEPREFIX"] = str(prefix)
        cls.prepare(prefix)
        subprocess.run(["wineserver", "-k"], env=wine_env())
        subprocess.run(["wineserver", "-w"], env=wine_env())
        cls.keeper = subprocess.Popen(["wine", str(PROBE), "keep-desktop"], env=wine_env(), stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while not any(w["title"] == "tiverlank tests" for w in windows()[1]):
            if time.monotonic() > deadline:
                raise AssertionError("the desktop keeper's window did not appear")
            time.sleep(0.05)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=wine_env())
        cls.keeper.wait(timeout=30)
        os.environ["WINEPREFIX"] = cls.saved_prefix


class SessionEnd(InPrefix):
    """The end of the Windows session (wineboot --end-session sends WM_QUERYENDSESSION and
    WM_ENDSESSION to the prefix's windows) closes the program as its close box does. In a prefix
    of its own: the other tests' programs are not to be told."""

    @classmethod
    def prepare(cls, prefix):
        if not (prefix / "user.reg").exists():
            shutil.rmtree(prefix, ignore_errors=True)
            shutil.copytree(cls.saved_prefix, prefix, symlinks=True)

    def test_a_moved_place_is_kept(self):
        run = self.start("/noclose")
        form, _ = run.form()
        probe("setpos", form["hwnd"], 150, 160, 200, 27)  # a user's drag
        run.wait_for(lambda rows: [w for w in find("TForm1", rows) if w["rect"][:2] == (150, 160)], 10)
        subprocess.run(["wineboot", "--end-session"], env=wine_env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        run.wait_closed(60)
        self.assertEqual(run.ini.read_bytes(), b"[Visual]\r\nPosX=150\r\nPosY=160\r\nWidth=200\r\n\r\n"
                                               b"[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n")


    def test_a_cancelled_log_off_writes_nothing_and_keeps_the_program(self):
        run = self.start("/noclose")
        form, _ = run.form()
        code, answer = probe("endsession", form["hwnd"], 0)
        self.assertEqual((code, answer.strip()), (0, "yes"))
        run.captions_move_on(None, 1000)  # still ticking, a second on
        self.assertFalse(run.ini.exists(), "nothing written")
        probe("close", form["hwnd"])
        run.wait_closed(30)
        self.assertTrue(run.ini.exists(), "written at the close")

    def test_the_end_during_the_hide_is_answered_and_saves(self):
        # The hide's 8 s sleep answers the session's end (Windows calls a program that does not
        # answer within 5 s hung), and the program ends then: its window never comes back.
        run = self.start("/noclose")
        form, _ = run.form()
        probe("setpos", form["hwnd"], 150, 160, 200, 27)
        run.wait_for(lambda rows: [w for w in find("TForm1", rows) if w["rect"][:2] == (150, 160)], 10)
        hide_with_ctrl_h(run)
        code, answer = probe("endsession", form["hwnd"], 1)
        self.assertEqual((code, answer.strip()), (0, "yes"), "answered while hidden")
        run.wait_closed(30)
        self.assertEqual(run.ini.read_bytes(), b"[Visual]\r\nPosX=150\r\nPosY=160\r\nWidth=200\r\n\r\n"
                                               b"[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n")


class Scaling(InPrefix):
    """A display at 150 % (144 DPI): the title is drawn at the display's resolution, and the
    settings file keeps its place and width in the 96-DPI pixels an unaware program sees."""

    @classmethod
    def prepare(cls, prefix):
        if not (prefix / "user.reg").exists():
            shutil.rmtree(prefix, ignore_errors=True)
            shutil.copytree(cls.saved_prefix, prefix, symlinks=True)
        subprocess.run(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                        "/d", "144", "/f"], env=wine_env(), stdin=subprocess.DEVNULL, capture_output=True, check=True)

    def test_stored_place_means_the_same_at_150_percent(self):
        run = self.start("/noclose", ini=b"[Visual]\r\nPosX=400\r\nPosY=300\r\nWidth=200\r\n")
        form, _ = run.form()
        screenshot("window-144dpi.png")
        left, top, right, bottom = form["rect"]
        self.assertEqual((left, top, right - left), (600, 450, 300), "the display's pixels")
        self.assertEqual(form["client"][1], 0, "still no client area")
        probe("close", form["hwnd"])
        run.wait_closed()
        self.assertEqual(run.ini.read_bytes(), b"[Visual]\r\nPosX=400\r\nPosY=300\r\nWidth=200\r\n\r\n"
                                               b"[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n")


class Messages(TiverlankTest):
    def test_unreadable_settings_are_reported_and_the_window_still_closes(self):
        run = self.start(ini_is_folder=True)
        box, _, _ = run.wait_for(lambda rows: find("#32770", rows, visible_only=True), 15)
        self.assertTrue(box, "an error box appears")
        box = box[0]
        self.assertEqual(box["title"], "Tiverlank")
        text = "".join(box["texts"])
        self.assertIn("[icon]", box["texts"])
        self.assertIn("設定ファイルを読み込めません。既定の設定で起動します。", text)
        self.assertIn("Tiverlank.ini", text)
        screenshot("settings-error-box.png")
        probe("ok", box["hwnd"])
        run.form()
        run.wait_closed()
        self.assertTrue((run.ini / "inside").is_dir(), "the folder in the way is left alone")


    def test_the_common_controls_come_with_the_first_box(self):
        # Most runs show no box: the common controls, which only a box needs, are not loaded at
        # start. The process's mappings show the DLLs Wine has loaded for it.
        def mapped(run):
            # The Linux process whose mappings hold the program's file: Wine 10 runs it in another
            # process than the one started (start.exe).
            exe = str((run.dir / "Tiverlank.exe").resolve())

            def maps():
                for path in Path("/proc").glob("[0-9]*/maps"):
                    try:
                        text = path.read_text()
                    except OSError:
                        continue
                    if exe in text:
                        return text.lower()
                return None
            found = None
            deadline = time.monotonic() + 10
            while found is None and time.monotonic() < deadline:
                found = maps()
                time.sleep(0.05)
            self.assertIsNotNone(found, "a process that maps the program")
            return found
        run = self.start("/noclose")
        run.captions_move_on(None, 1000)
        self.assertIn("user32.dll", mapped(run))
        self.assertNotIn("comctl32", mapped(run))
        run.stop()
        run = self.start(ini_is_folder=True, folder="box")
        box, _, _ = run.wait_for(lambda rows: find("#32770", rows, visible_only=True), 15)
        self.assertTrue(box, "an error box appears")
        self.assertIn("[icon]", box[0]["texts"])
        self.assertIn("comctl32.dll", mapped(run))
        probe("ok", box[0]["hwnd"])
        run.wait_closed()


class Faults(TiverlankTest):
    """Saving faults that Wine can reproduce: each ends with the old or the new complete file
    and at most one clear message, and the window always closes."""

    def test_read_only_file_is_kept_and_reported(self):
        old = b"[Visual]\r\nPosX=100\r\n"
        run = self.start("/noclose", ini=old)
        form, _ = run.form()
        run.ini.chmod(0o444)  # Wine shows it as a read-only file
        self.addCleanup(run.ini.chmod, 0o644)
        box = self.close_and_read_box(run, form)
        self.assertIsNotNone(box, "the failed save is reported")
        self.assertIn("設定ファイルを保存できません。", "".join(box["texts"]))
        self.assertIn("Tiverlank.ini", "".join(box["texts"]))
        probe("ok", box["hwnd"])
        run.wait_closed()
        self.assertEqual(run.ini.read_bytes(), old)

    def test_file_held_for_a_moment_is_saved_after_a_retry(self):
        run = self.start("/noclose", ini=b"[Visual]\r\nPosX=100\r\n")
        form, _ = run.form()
        holder = subprocess.Popen(["wine", str(PROBE), "lock", str(run.ini), "400"], env=wine_env(),
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.assertEqual(holder.stdout.readline().strip(), b"locked")
        probe("close", form["hwnd"])
        run.wait_closed()
        holder.wait(timeout=15)
        self.assertFalse(find("#32770", windows()[1], visible_only=True), "no message for a brief hold")
        self.assertTrue(run.ini.read_bytes().startswith(b"[Visual]\r\nPosX=100\r\nPosY=300\r\n"))

    def test_file_held_for_long_gives_up_with_a_message(self):
        old = b"[Visual]\r\nPosX=100\r\n"
        run = self.start("/noclose", ini=old)
        form, _ = run.form()
        holder = subprocess.Popen(["wine", str(PROBE), "lock", str(run.ini), "8000"], env=wine_env(),
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(holder.wait, 20)
        self.assertEqual(holder.stdout.readline().strip(), b"locked")
        box = self.close_and_read_box(run, form)
        self.assertIsNotNone(box)
        self.assertIn("設定ファイルを保存できません。", "".join(box["texts"]))
        probe("ok", box["hwnd"])
        run.wait_closed()
        holder.wait(timeout=20)
        self.assertEqual(run.ini.read_bytes(), old)


class FreshPrefix(InPrefix):
    """A prefix made from nothing, where no program has run before: a message box must not
    depend on anything another program, or an earlier box, happened to load."""

    @classmethod
    def prepare(cls, prefix):
        shutil.rmtree(prefix, ignore_errors=True)
        subprocess.run([str(Path(__file__).resolve().parent.parent / "wine" / "session.sh"), "prefix"], env=wine_env(),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

    test_box_at_start = Messages.test_unreadable_settings_are_reported_and_the_window_still_closes
    test_box_at_close = Faults.test_read_only_file_is_kept_and_reported


class CommandLines(TiverlankTest):
    def test_long_many_and_non_ascii_arguments(self):
        cases = [("many", [f"arg{i}" for i in range(500)] + ["/noclose"], True),
                 ("long", ["x" * 20000, "-NoClose"], True),
                 ("non_ascii", ["/ノークローズ", "稼働", "/noclose"], True),
                 ("non_ascii_only", ["/ノークローズ", "ｎｏｃｌｏｓｅ"], False)]
        for name, args, keeps_open in cases:
            with self.subTest(name):
                run = self.start(*args, record_titles=not keeps_open)
                form, _ = run.form()
                if keeps_open:
                    run.captions_move_on(form["title"], 10000, timeout=60)
                    self.assertTrue(find("TForm1", windows()[1], visible_only=True), "kept open")
                    probe("close", form["hwnd"])
                    run.wait_closed()
                else:
                    self.assert_closed_itself(run)
                self.assertTrue(run.ini.exists())

    def test_renamed_executable_keeps_its_own_settings_file(self):
        run = self.start()
        run.form()
        run.wait_closed()
        renamed = run.dir / "Uptime.exe"
        (run.dir / "Tiverlank.exe").rename(renamed)
        run.ini.unlink()
        process = subprocess.Popen(["wine", str(renamed)], cwd=run.dir, env=wine_env(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(process.kill)
        process.wait(timeout=60)
        self.assertTrue((run.dir / "Uptime.ini").exists())
        self.assertFalse(run.ini.exists())


class Resources(unittest.TestCase):
    def test_version_record(self):
        code, out = probe("version", EXE)
        self.assertEqual(code, 0)
        entries = dict(line.split("=", 1) for line in out.splitlines())
        self.assertEqual(entries["FixedFileVersion"], VERSION)
        self.assertEqual(entries["Translation"], "411,932")
        for key, value in {"FileVersion": VERSION, "ProductVersion": ".".join(VERSION.split(".")[:2] + ["0", "0"]), "FileDescription": "Tiverlank",
                           "ProductName": "Tiverlank", "OriginalFilename": "Tiverlank.exe",
                           "Usage": "Tiverlank.exe [/noclose]"}.items():
            self.assertEqual(entries.get(key), value, key)

    def test_one_16_by_16_256_colour_icon(self):
        code, out = probe("icon", EXE)
        self.assertEqual(code, 0)
        self.assertEqual(out.splitlines(), ["icon 16x16 colours=0 bits=8"])

    def test_pe32_gui_importing_only_system_dlls(self):
        # Read in English whatever the caller's locale: objdump words its headings in the user's language.
        dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", str(EXE)], capture_output=True, text=True,
                              env=dict(os.environ, LC_ALL="C.UTF-8")).stdout
        self.assertIn("file format pei-i386", dump)
        self.assertIn("Subsystem\t\t00000002\t(Windows GUI)", dump)
        dlls = {line.split(":")[1].strip().lower() for line in dump.splitlines() if "DLL Name:" in line}
        # The common controls, which only a message box needs, are loaded with the first box.
        self.assertEqual(dlls, {"kernel32.dll", "user32.dll", "msvcrt.dll"})


if __name__ == "__main__":
    unittest.main()
