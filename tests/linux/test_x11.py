"""The bar as an X window, on Xvfb under X11 window managers: Openbox (its default theme and one
without side borders), xfwm4, Metacity, i3, fluxbox and IceWM."""
import signal
import subprocess
import unittest
from pathlib import Path

from harness import (
    BIN, Desktop, LONGEST_CAPTION_AT, OnDesktop, Run, VERSION, WindowEvents, boot_clock_at,
    caption_ends_whole, caption_ms, expected_caption, pixels, settings, uptime_ms, wait_until,
)


class Openbox(OnDesktop):
    DESKTOP = "openbox"

    def test_after_each_change_it_shows_what_a_fresh_bar_shows(self):
        self.check_after_each_change_it_shows_what_a_fresh_bar_shows()

    def test_a_text_scale_changed_while_open_gives_a_fresh_bars_height_and_look(self):
        self.check_a_text_scale_changed_while_open_gives_a_fresh_bars_height_and_look()

    def test_a_theme_changed_while_open_gives_a_fresh_bars_look(self):
        self.check_a_theme_changed_while_open_gives_a_fresh_bars_look()

    def test_the_close_box_closes_it(self):
        self.check_the_close_box_closes_it()

    def test_the_frozen_second_shows_the_last_caption(self):
        self.check_the_frozen_second_shows_the_last_caption()

    def test_the_frozen_second_shows_the_caption_last_worked_out(self):
        self.check_the_frozen_second_shows_the_caption_last_worked_out()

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


if __name__ == "__main__":
    unittest.main()
