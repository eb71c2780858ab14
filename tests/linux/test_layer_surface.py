"""The bar as a Wayland layer surface: sway (also on two outputs), KWin, phoc and labwc, driven by a
virtual pointer, KWin's fake input and a window of the user's own that tells which keys reach it."""
import functools
import os
import re
import shutil
import signal
import subprocess
import unittest

from harness import (
    ARTEFACTS, Desktop, OnDesktop, Run, close_box_in, contrast, pixels, settings, uptime_ms,
    wait_until, wait_until_or_none,
)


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

    def check_the_frozen_second_shows_the_caption_last_worked_out(self):
        self.pointer.to(900, 600)
        super().check_the_frozen_second_shows_the_caption_last_worked_out()

    def check_a_setting_changed_while_open(self, setting, value, taller=False):
        self.pointer.to(900, 600)
        super().check_a_setting_changed_while_open(setting, value, taller)

    def rect_now(self, run, place):
        # A second bar may be on the screen: the rows other than the desktop's colour (left of the
        # bar) where this one's left end is, from its top down, its border included.
        shot = ARTEFACTS / f"linux-{self.desktop.name}-rect.png"
        if not self.whole_screen(shot):
            return None
        desktop = pixels(shot, place[0] - 4, place[1] + 4, 1, 1)[0][0]
        column = [p != desktop for row in pixels(shot, place[0] + 2, place[1], 1, 60) for p in row]
        height = column.index(False) if False in column else len(column)
        return (*place, height) if height > 10 else None

    def shown_rect(self, run, place):
        return wait_until(lambda: self.rect_now(run, place), 10, f"a bar at {place}")

    # GNOME's and Plasma's GSettings keys, which GTK reads on Wayland.
    GSETTINGS = {"text-scale": "text-scaling-factor", "theme": "gtk-theme"}

    def desktop_settings(self):
        """On Wayland GTK takes the desktop's settings from GSettings (kept by dconf on the session
        bus): a bus of the test's own."""
        # A settings store of the test's own too: dconf's file is read without the bus, and the
        # desktop's later bars would take the changed settings from it.
        env = {"XDG_CONFIG_HOME": str(self.desktop.home / "desktop-settings"), "GSETTINGS_BACKEND": "dconf"}
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               env=dict(self.desktop.env, **env), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: (bus.terminate(), bus.wait(timeout=10), bus.stdout.close()))
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()

        def change(setting, value):
            done = subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", self.GSETTINGS[setting], value],
                                  env=dict(self.desktop.env, **env), capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
        for setting, value in self.AT_THE_START.items():
            change(setting, value)
        return env, change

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

    def test_the_frozen_second_shows_the_caption_last_worked_out(self):
        self.check_the_frozen_second_shows_the_caption_last_worked_out()

    def test_a_theme_changed_while_open_gives_a_fresh_bars_look(self):
        self.check_a_theme_changed_while_open_gives_a_fresh_bars_look()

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

    def test_after_each_change_it_shows_what_a_fresh_bar_shows(self):
        self.check_after_each_change_it_shows_what_a_fresh_bar_shows()

    def widen_by_the_right_edge(self, run, rect, by):
        # By a finger: KWin tells a pointer off the bar nothing, and an edge pulled faster than the
        # bar widens is let go; a touch stays the bar's.
        x, y = rect[0] + rect[2] - 2, rect[1] + rect[3] // 2
        self.pointer.drag_to(x, y, x + by, y, self.is_shown_at(run, (rect[0], rect[1], rect[2] + by)), finger=True)
        wait_for_the_bar(run.desktop, (rect[0], rect[1], rect[2] + by), f"linux-{self.desktop.name}-widened.png")
        return (rect[0], rect[1], rect[2] + by, rect[3])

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

    def test_twenty_times_hidden_by_ctrl_h_it_comes_back_with_kwin_alive(self):
        """KWin 5.27 at times crashed as the bar came back from Ctrl+H (in its stacking of the window
        shown again), which ends a user's whole session: twenty hides as a person presses the keys,
        the bar back where it was after each, and KWin still running."""
        kwin = next(p for p in self.desktop.processes if str(p.args[0]).endswith("kwin_wayland"))
        place = (200, 150, 160)
        run = self.start("/noclose", ini=settings(*place))
        rect = wait_for_the_bar(run.desktop, place, "linux-kwin-before-hiding.png")
        for press in range(1, 21):
            self.hide_with_ctrl_h(run, rect)
            wait_until(lambda: kwin.poll() is not None or bar_on_screen(run.desktop, "linux-kwin-back.png"), 20,
                       f"the bar back after Ctrl+H number {press}")
            self.assertIsNone(kwin.poll(), f"KWin ended as the bar came back from Ctrl+H number {press}")
            wait_for_the_bar(run.desktop, place, "linux-kwin-back.png")
        self.assert_a_logout_keeps(run, *place)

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

    def test_after_each_change_it_shows_what_a_fresh_bar_shows(self):
        self.check_after_each_change_it_shows_what_a_fresh_bar_shows()

    def test_the_frozen_second_shows_the_caption_last_worked_out(self):
        self.check_the_frozen_second_shows_the_caption_last_worked_out()

    def widen_by_the_right_edge(self, run, rect, by):
        # Slowly, as phoc tells a pointer off the bar nothing: a pixel, then the bar as wide, then the next.
        self.pointer.to(rect[0] + rect[2] - 2, rect[1] + rect[3] // 2)
        self.pointer.press()
        try:
            for wider in range(1, by + 1):
                self.pointer.say("by 1 0")
                wait_until(self.is_shown_at(run, (rect[0], rect[1], rect[2] + wider)), 10, f"the bar {wider} px wider")
        finally:
            self.pointer.release()
        self.pointer.to(900, 600)
        wait_for_the_bar(run.desktop, (rect[0], rect[1], rect[2] + by), f"linux-{self.desktop.name}-widened.png")
        return (rect[0], rect[1], rect[2] + by, rect[3])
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
    test_after_each_change_it_shows_what_a_fresh_bar_shows = SwayLayer.test_after_each_change_it_shows_what_a_fresh_bar_shows
    test_the_frozen_second_shows_the_caption_last_worked_out = (
        SwayLayer.test_the_frozen_second_shows_the_caption_last_worked_out)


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
