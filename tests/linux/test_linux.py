"""End-to-end tests of the native Linux tiverlank on real desktops: Xvfb with Openbox
(its default theme and a theme without side borders), xfwm4, metacity and i3, and
headless Weston, through XWayland and on Wayland alone. Each desktop starts on a free display
of its own (desktops.py) and is ended when its tests are done.

ctest gives TIVERLANK_BIN and TIVERLANK_ARTEFACTS. Each test copies the program into a
folder of its own, so each has its own settings file.
"""
import os
import re
import shutil
import subprocess
import time
import unittest
from pathlib import Path

from desktops import Desktop

BIN = Path(os.environ.get("TIVERLANK_BIN", "tiverlank"))
ARTEFACTS = Path(os.environ.get("TIVERLANK_ARTEFACTS", "artefacts"))
VERSION = os.environ["TIVERLANK_VERSION"]
CAPTION = r"^([0-9]+days? \+ )?[0-9]+:[0-9]{2} [0-9]{2}\.[0-9]{2}$"
FROM_NOTHING = b"[Visual]\r\nPosX=400\r\nPosY=300\r\nWidth=112\r\n\r\n[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n"


def expected_caption(ms):
    days, rest = divmod(ms, 86400000)
    prefix = "" if days == 0 else f"{days}{'days' if days >= 2 else 'day'} + "
    return f"{prefix}{rest // 3600000}:{rest // 60000 % 60:02d} {rest // 1000 % 60:02d}.{rest % 1000 // 10:02d}"


def uptime_ms():
    return int(float(Path("/proc/uptime").read_text().split()[0]) * 1000)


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


class Run:
    def __init__(self, test, desktop, *args, ini=None, ini_is_folder=False, folder=None, prefix=(), locale="ja_JP.UTF-8"):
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
        self.process = subprocess.Popen([*prefix, str(self.dir / "tiverlank"), *args], cwd=self.dir,
                                        env=dict(desktop.env, LC_ALL=locale), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def xdotool(self, *args):
        return self.desktop.run("xdotool", *map(str, args)).stdout.split()

    def find(self, name, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.xdotool("search", "--onlyvisible", "--pid", self.process.pid, "--name", name)
            if found:
                return found[0]
            time.sleep(0.05)
        return None

    def box(self, timeout=10):
        """A message box of the program's: a window titled Tiverlank, taller than the bar
        (which may carry the same title for a moment as it closes)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for found in self.xdotool("search", "--onlyvisible", "--pid", self.process.pid, "--name", "^Tiverlank$"):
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

    def double_click(self, window):
        x, y, width, height = self.geometry(window)
        self.xdotool("mousemove", x + width // 3, y + height // 2)
        self.xdotool("click", "--repeat", 2, "--delay", 80, 1)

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
        cls.desktop = Desktop(cls.DESKTOP)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.stop()

    def start(self, *args, **kwargs):
        run = Run(self, self.desktop, *args, **kwargs)
        self.addCleanup(run.stop)
        return run

    def check_hiding_keeps_the_width(self, times):
        """Ctrl+H hides for about 8 s and shows the window again; the width never changes."""
        run = self.start("/noclose", ini=b"[Visual]\r\nPosX=400\r\nPosY=300\r\nWidth=150\r\n")
        window, _ = run.window()
        before = run.geometry(window)
        for _ in range(times):
            run.ctrl(window, "h")
            pressed = time.monotonic()
            time.sleep(1.0)
            self.assertFalse(run.mapped(window), "hidden")
            while not run.mapped(window) and time.monotonic() - pressed < 15:
                time.sleep(0.1)
            self.assertTrue(7.0 <= time.monotonic() - pressed <= 10.0)
            time.sleep(0.5)
            self.assertEqual(run.geometry(window), before, "back where it was, as wide as it was")
        run.close_by_hand(window)
        self.assertEqual(run.process.wait(timeout=10), 0)
        self.assertEqual(run.ini.read_bytes(), settings(400, 300, 150))

    def check_a_double_click_leaves_the_bar_as_it_is(self):
        run = self.start("/noclose")
        window, _ = run.window()
        time.sleep(1.0)
        before = run.geometry(window)
        run.double_click(window)
        time.sleep(1.5)
        self.assertEqual(run.geometry(window), before, "not maximised")
        run.close_by_hand(window)
        run.wait_exit(10)
        self.assertEqual(run.ini.read_bytes(), settings(*before[:3]))

    def check_the_window_manager_does_not_offer(self, absent):
        run = self.start("/noclose")
        window, _ = run.window()
        actions = run.desktop.run("xprop", "-id", window, "_NET_WM_ALLOWED_ACTIONS").stdout
        self.assertIn("_NET_WM_ACTION_CLOSE", actions)
        for action in absent:
            self.assertNotIn(f"_NET_WM_ACTION_{action},", actions + ",")

    def check_unfocused_the_title_is_readable(self, picture):
        """Another window takes the focus; the title's text against its bar is at least 4.5:1."""
        run = self.start("/noclose", ini=settings(100, 100, 200))
        window, _ = run.window()
        other = self.start("/noclose", ini=settings(400, 400, 200), folder="other")
        other_window, _ = other.window()
        run.xdotool("windowactivate", "--sync", other_window)
        time.sleep(1.0)
        shot = run.screenshot(window, picture)
        x, y, width, height = run.geometry(window)
        # The title's part of the bar, left of the close box: its commonest colour is the bar,
        # the one furthest from that is the text.
        area = [p for row in pixels(shot, 20 + 2, 20 + 2, width // 2, height - 4) for p in row]
        bar = max(set(area), key=area.count)
        text = max(area, key=lambda p: contrast(p, bar))
        self.assertGreaterEqual(contrast(text, bar), 4.5, f"text {text} on {bar}")


class Openbox(OnDesktop):
    DESKTOP = "openbox"

    def test_title_tracks_the_uptime_then_the_window_closes_itself_and_saves(self):
        run = self.start()
        window, shown = run.window()
        run.screenshot(window, "linux-openbox.png")
        for _ in range(3):
            before = uptime_ms()
            title = run.desktop.run("xdotool", "getwindowname", window).stdout.strip()
            after = uptime_ms()
            # The window's title follows the caption once a second.
            self.assertIn(title, {expected_caption(t) for t in range(before - 1100, after + 20)})
            time.sleep(0.3)
        self.assertEqual(run.geometry(window)[:3], (400, 300, 112), "its own title bar is all there is")
        closed = run.wait_exit(15)
        self.assertTrue(6.0 <= closed - shown <= 7.5, f"closed {closed - shown:.2f} s after it appeared")
        self.assertEqual(run.process.returncode, 0)
        self.assertEqual(run.ini.read_bytes(), FROM_NOTHING)

    def test_noclose_keeps_it_open_above_without_a_taskbar_entry(self):
        run = self.start("/NoClose", ini=b"[visual]\r\nposx=100\r\nposy=0x32\r\nwidth=200\r\n[Other]\r\nk=v\r\n")
        window, shown = run.window()
        state = run.desktop.run("xprop", "-id", window, "_NET_WM_STATE").stdout
        self.assertIn("_NET_WM_STATE_ABOVE", state)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        left, top, width, height = run.geometry(window)
        self.assertEqual((left, top, width), (100, 50, 200))
        self.assertLess(height, 40, "a title bar, no taller")
        time.sleep(max(0.0, 10.5 - (time.monotonic() - shown)))
        self.assertIsNone(run.process.poll(), "still open after 10 s")
        run.close_by_hand(window)
        run.wait_exit(10)
        self.assertEqual(run.ini.read_bytes(), b"[visual]\r\nPosX=100\r\nPosY=50\r\nWidth=200\r\n\r\n[Other]\r\nk=v\r\n\r\n"
                                               b"[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n")

    def test_ctrl_h_hides_for_eight_seconds_and_keeps_the_width(self):
        self.check_hiding_keeps_the_width(times=1)

    def test_a_double_click_leaves_the_bar_as_it_is(self):
        self.check_a_double_click_leaves_the_bar_as_it_is()

    def test_minimised_it_comes_back(self):
        # Openbox offers minimising whatever the window asks; with no taskbar entry the
        # window would be lost, so it shows itself again.
        run = self.start("/noclose")
        window, _ = run.window()
        time.sleep(0.5)
        run.xdotool("windowminimize", window)
        time.sleep(1.5)
        self.assertTrue(run.mapped(window), "shown again")

    def test_moves_right_after_the_start_and_the_re_show_are_the_users(self):
        # A window manager's keyboard move or snap can come within a fraction of a second.
        run = self.start("/noclose")
        window, _ = run.window()
        run.xdotool("windowmove", window, 50, 60)
        time.sleep(1.0)
        self.assertEqual(run.geometry(window)[:2], (50, 60))
        run.ctrl(window, "h")
        pressed = time.monotonic()
        while not run.mapped(window) and time.monotonic() - pressed < 15:
            time.sleep(0.02)
        run.xdotool("windowmove", window, 70, 80)
        time.sleep(1.0)
        run.close_by_hand(window)
        run.wait_exit(10)
        self.assertEqual(run.ini.read_bytes(), settings(70, 80, 112))

    def test_at_three_days_the_days_stay_in_view(self):
        # The boot clock three days on, in a time namespace: at the default width the title's
        # start, "3days + 3:", is drawn as at a width where all of it fits.
        starts = []
        for width in (112, 300):
            run = self.start("/noclose", ini=settings(100, 100, width), folder=str(width),
                             prefix=("unshare", "-T", "--boottime", "270000"))
            window, _ = run.window()
            self.assertTrue(run.desktop.run("xdotool", "getwindowname", window).stdout.startswith("3days + "))
            time.sleep(0.5)  # drawn, not only titled
            shot = run.screenshot(window, f"linux-3days-{width}.png")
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
            time.sleep(0.5)  # drawn, not only titled
            shot = run.screenshot(window, f"linux-{locale.split('.')[0]}.png")
            height = run.geometry(window)[3]
            ends.append((pixels(shot, 20, 20, 40, height), pixels(shot, 20 + 112 - 26, 20, 26, height)))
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
        for key, also in (("F6", ()), ("h", ("Shift_L",)), ("h", ("Alt_L",)), ("g", ())):
            with self.subTest(key=key, also=also):
                run.ctrl(window, key, also)
                time.sleep(1.0)
                self.assertTrue(run.mapped(window), f"Ctrl+{also}+{key} must not hide the window")

    def test_the_h_key_with_ctrl_hides_in_a_russian_layout(self):
        run = self.start("/noclose")
        window, _ = run.window()
        self.assertEqual(run.desktop.run("setxkbmap", "ru").returncode, 0)
        self.addCleanup(run.desktop.run, "setxkbmap", "us")
        run.ctrl(window, "Cyrillic_er")  # what the H key gives in that layout
        time.sleep(1.0)
        self.assertFalse(run.mapped(window), "hidden")

    def test_read_only_settings_at_close_give_one_box_then_the_end(self):
        old = b"[Visual]\r\nPosX=10\r\n"
        run = self.start("/noclose", ini=old)
        run.ini.chmod(0o444)
        window, _ = run.window()
        run.close_by_hand(window)
        box = run.box()
        self.assertIsNotNone(box, "a message box titled Tiverlank")
        time.sleep(0.5)
        shot = run.screenshot(box, "linux-save-error-box.png", margin=0)
        self.assert_shows_an_icon(shot)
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
        time.sleep(0.5)
        shot = run.screenshot(box, "linux-settings-error-box.png", margin=0)
        self.assert_shows_an_icon(shot)
        run.xdotool("windowactivate", "--sync", box)
        run.xdotool("key", "Return")
        run.window()
        self.assertEqual(run.process.wait(timeout=15), 0)
        self.assertTrue((run.ini / "inside").is_dir())


    def assert_shows_an_icon(self, shot):
        """The error icon, red, in front of the text."""
        strip = [p for row in pixels(shot, 0, 0, 80, 80) for p in row]
        self.assertTrue(any(r > 150 and g < 100 and b < 100 for r, g, b in strip), "a red icon at the box's left")


class BorderlessOpenbox(OnDesktop):
    DESKTOP = "openbox-borderless"

    def test_moves_and_resizes_are_saved(self):
        run = self.start("/noclose")
        window, _ = run.window()
        run.screenshot(window, "linux-openbox-borderless.png")
        time.sleep(1.0)
        run.xdotool("windowmove", window, 130, 140)
        time.sleep(0.5)
        run.xdotool("windowsize", window, 180, run.geometry(window)[3])
        time.sleep(0.5)
        # The right edge dragged 30 px further, as a user would.
        x, y, width, height = run.geometry(window)
        run.xdotool("mousemove", x + width - 2, y + height // 2)
        run.xdotool("mousedown", 1)
        time.sleep(0.3)  # the window manager takes the drag over from the program, as a hand is slower than that
        run.xdotool("mousemove", x + width + 10, y + height // 2)
        run.xdotool("mousemove", x + width + 28, y + height // 2)
        time.sleep(0.2)
        run.xdotool("mouseup", 1)
        time.sleep(0.5)
        self.assertEqual(run.geometry(window)[:3], (130, 140, 210))
        run.close_by_hand(window)
        run.wait_exit(10)
        self.assertEqual(run.ini.read_bytes(), settings(130, 140, 210))


class Xfwm4(OnDesktop):
    DESKTOP = "xfwm4"

    def test_default_width_shows_the_clock_and_closes_itself(self):
        run = self.start()
        window, _ = run.window()
        run.screenshot(window, "linux-xfwm4.png")
        self.assertEqual(run.geometry(window)[:3], (400, 300, 112))
        run.wait_exit(15)
        self.assertEqual(run.ini.read_bytes(), FROM_NOTHING)

    def test_hiding_twice_keeps_the_width(self):
        self.check_hiding_keeps_the_width(times=2)

    def test_the_window_manager_offers_no_minimise_or_maximise(self):
        # xfwm4 still lists full screen; the window undoes it, as Openbox's minimising.
        self.check_the_window_manager_does_not_offer(("MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"))

    def test_a_double_click_leaves_the_bar_as_it_is(self):
        self.check_a_double_click_leaves_the_bar_as_it_is()


class Metacity(OnDesktop):
    DESKTOP = "metacity"

    def test_the_window_manager_offers_no_minimise_maximise_or_full_screen(self):
        self.check_the_window_manager_does_not_offer(("MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "FULLSCREEN"))

    def test_a_double_click_leaves_the_bar_as_it_is(self):
        self.check_a_double_click_leaves_the_bar_as_it_is()

    def test_unfocused_the_title_is_readable(self):
        self.check_unfocused_the_title_is_readable("linux-metacity-unfocused.png")


class I3(OnDesktop):
    DESKTOP = "i3"

    def test_floats_as_a_bar_where_it_was_put(self):
        run = self.start("/noclose", ini=settings(300, 200, 150))
        window, _ = run.window()
        time.sleep(1.0)
        shot = run.screenshot(window, "linux-i3.png", margin=0)
        x, y, width, height = run.geometry(window)
        self.assertEqual(width, 150, "floating, as wide as stored, not tiled")
        self.assertLessEqual(height, 60, "i3 holds floating windows to 50 px at least, and no more")
        self.assertLess(abs(x - 300) + abs(y - 200), 40, f"near its place: {x}, {y}")
        # The bar fills the window: no empty space of another colour under it.
        top, bottom = pixels(shot, 4, 1, 1, 1)[0][0], pixels(shot, 4, height - 2, 1, 1)[0][0]
        self.assertLess(max(abs(a - b) for a, b in zip(top, bottom)), 12, f"top {top}, bottom {bottom}")
        run.close_by_hand(window)
        run.wait_exit(10)
        self.assertEqual(run.ini.read_bytes(), settings(300, 200, 150))


class WestonXwayland(OnDesktop):
    DESKTOP = "weston-xwayland"

    def test_the_stored_place_is_kept_where_the_compositor_places_the_window(self):
        run = self.start(ini=b"[Visual]\r\nPosX=250\r\nPosY=180\r\n")
        self.assertEqual(run.process.wait(timeout=20), 0)
        self.assertEqual(run.ini.read_bytes(), settings(250, 180, 112))


class WestonWayland(OnDesktop):
    DESKTOP = "weston-wayland"

    def test_on_wayland_alone_it_ticks_closes_itself_and_keeps_the_stored_place(self):
        run = self.start(ini=b"[Visual]\r\nPosX=250\r\nPosY=180\r\nWidth=150\r\n")
        started = time.monotonic()
        self.assertEqual(run.process.wait(timeout=20), 0)
        self.assertTrue(5.5 <= time.monotonic() - started <= 12, "it closed itself after about 6 s")
        self.assertEqual(run.ini.read_bytes(), settings(250, 180, 150))


if __name__ == "__main__":
    unittest.main()
