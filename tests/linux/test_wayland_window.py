"""The bar in Wayland sessions without layer surfaces: an X window through XWayland (Weston, sway,
cage), and a Wayland window where there is no X server (Weston)."""
import json
import signal
import unittest

from harness import (
    ARTEFACTS, OnDesktop, Spy, WindowEvents, pixels, settings, uptime_ms, wait_until,
)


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


if __name__ == "__main__":
    unittest.main()
