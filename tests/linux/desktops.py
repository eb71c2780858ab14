"""Desktops for the Linux program's tests, each on a display of its own.

A desktop starts its display server on a free display (Xvfb picks one itself; Weston
gets a socket named after this process) with its window manager, remembers the pids
of what it started, and ends exactly those: the machine is shared.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

BORDERLESS_THEME = """border.width: 0
padding.width: 2
window.active.title.bg: flat solid
window.active.title.bg.color: #4a6b9b
window.inactive.title.bg: flat solid
window.inactive.title.bg.color: #9a9a9a
"""

OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><name>{theme}</name></theme>
</openbox_config>
"""


I3_CONFIG = """# i3 config file (v4)
font pango:DejaVu Sans 9
bindsym Mod1+F4 kill
"""


SWAY_CONFIG = """xwayland {xwayland}
default_border none
default_floating_border none
"""


# An X server whose monitor has a refresh rate, which Xvfb's has not: Xorg with its dummy driver,
# one mode, a standard 1024x768 timing whose pixel clock gives the rate asked.
DUMMY_XORG_CONF = """Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 16384
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
  Modeline "1024x768_{hz}" {clock:.3f} 1024 1048 1184 1344 768 771 777 806
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1024x768_{hz}"
  EndSubSection
EndSection
"""


class Desktop:
    """name: openbox, openbox-borderless, xfwm4, metacity, i3, fluxbox, icewm, weston-xwayland,
    weston-wayland, sway-xwayland, sway-wayland, kwin-wayland, phoc, labwc or cage-xwayland.

    refresh: for a desktop on X, the monitor's rate in Hz, on Xorg's dummy driver in place of
    Xvfb (which has none)."""

    def __init__(self, name, refresh=None):
        self.name = name
        self.refresh = refresh
        self.home = Path(tempfile.mkdtemp(prefix=f"tiverlank-{name}-"))
        self.processes = []
        self.kwin_x_display = None  # where KWin shows its output, if on an X server
        self.env = dict(os.environ, HOME=str(self.home), XDG_CONFIG_HOME=str(self.home / ".config"))
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("DISPLAY", None)
        try:
            if name.startswith("weston"):
                self._start_weston(xwayland=name == "weston-xwayland")
            elif name.startswith("sway"):
                self._start_sway(xwayland=name == "sway-xwayland")
            elif name == "kwin-wayland":
                self._start_kwin()
            elif name == "phoc":
                self._start_phoc()
            elif name == "labwc":
                self._start_labwc()
            elif name == "cage-xwayland":
                self._start_cage()
            else:
                self._start_xvfb()
                self._start_window_manager()
        except BaseException:
            self.stop()
            raise

    def _spawn(self, args, log=None, **kwargs):
        # A process group of its own: what it starts in turn (Weston's Xwayland, the session
        # bus xfwm4 needs) is ended with it, and nothing else.
        output = open(log, "ab") if log else subprocess.DEVNULL
        kwargs.setdefault("env", self.env)
        process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=output, stderr=output,
                                   start_new_session=True, **kwargs)
        if log:
            output.close()
        self.processes.append(process)
        return process

    def _start_xvfb(self):
        self.env["DISPLAY"] = self._new_x_server("1024x768") if not self.refresh else self._new_dummy_x_server()

    def _new_x_server(self, size):
        """An Xvfb of its own, `size` wide and high; returns its display's name."""
        return self._x_server(["Xvfb", "-screen", "0", f"{size}x24", "-nolisten", "tcp"], "Xvfb")

    def _new_dummy_x_server(self):
        """Xorg on its dummy driver at `refresh` Hz; returns its display's name."""
        conf = self.home / "xorg.conf"
        conf.write_text(DUMMY_XORG_CONF.format(hz=self.refresh, clock=1344 * 806 * self.refresh / 1e6))
        (self.home / "xorg.conf.d").mkdir()  # none of the machine's own
        log = self.home / "xorg.log"
        return self._x_server(["Xorg", "-config", str(conf), "-configdir", str(self.home / "xorg.conf.d"),
                               "-logfile", str(log), "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts"],
                              "Xorg", log)

    def _x_server(self, args, what, log=None):
        """The X server `args` start, on a display it picks itself; returns the display's name."""
        read, write = os.pipe()
        self._spawn([args[0], "-displayfd", str(write), *args[1:]], pass_fds=(write,))
        os.close(write)
        with os.fdopen(read) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError(f"{what} did not start" + (f": {log.read_text(errors='replace')}" if log else ""))
        return f":{number}"

    def _start_window_manager(self):
        log = self.home / "window-manager.log"
        if self.name == "xfwm4":
            # xfwm4 keeps its settings in Xfconf, which it reaches over a session bus.
            args = ["dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"]
        elif self.name == "metacity":
            args = ["dbus-run-session", "--", "metacity", "--replace", "--sm-disable"]
        elif self.name == "i3":
            config = self.home / "i3.config"
            config.write_text(I3_CONFIG)
            args = ["i3", "-c", str(config)]
        elif self.name == "fluxbox":
            args = ["fluxbox"]  # its settings in the desktop's own HOME
        elif self.name == "icewm":
            args = ["icewm"]  # likewise
        else:
            theme = "Clearlooks"
            if self.name == "openbox-borderless":
                theme = "Borderless"
                folder = self.home / ".themes" / theme / "openbox-3"
                folder.mkdir(parents=True)
                (folder / "themerc").write_text(BORDERLESS_THEME)
            rc = self.home / "rc.xml"
            rc.write_text(OPENBOX_RC.format(theme=theme))
            args = ["openbox", "--sm-disable", "--config-file", str(rc)]
        for _ in range(3):  # a window manager that died while starting is given another go
            manager = self._spawn(args, log=log)
            # Ready once the window manager has claimed the screen.
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline and manager.poll() is None:
                out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                     capture_output=True, text=True).stdout
                if "window id" in out:
                    return
                time.sleep(0.1)
        raise RuntimeError(f"{self.name} did not start: {log.read_text(errors='replace')}")

    def _start_weston(self, xwayland):
        runtime = self.home / "runtime"
        runtime.mkdir(mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = str(runtime)
        socket = f"tiverlank-{os.getpid()}"
        log = self.home / "weston.log"
        args = ["weston", "--backend=headless-backend.so", f"--socket={socket}", f"--log={log}", "--idle-time=0"]
        self._spawn(args + (["--xwayland"] if xwayland else []))
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            text = log.read_text(errors="replace") if log.exists() else ""
            listening = re.search(r"xserver listening on display (:\d+)", text)
            if (runtime / socket).exists() and (listening or not xwayland):
                if xwayland:
                    self.env["DISPLAY"] = listening.group(1)
                else:
                    self.env["WAYLAND_DISPLAY"] = socket
                return
            time.sleep(0.1)
        raise RuntimeError(f"weston did not start: {log.read_text(errors='replace') if log.exists() else ''}")

    def _start_sway(self, xwayland):
        # sway refuses to run as root: there it runs as nobody, and lets root's programs use its
        # X server. Its runtime folder and configuration are then nobody's to read.
        as_root = os.geteuid() == 0
        runtime = self.home / "runtime"
        runtime.mkdir(mode=0o700)
        config = self.home / "sway.config"
        config.write_text(SWAY_CONFIG.format(xwayland="force" if xwayland else "disable"))
        if as_root:
            self.home.chmod(0o711)
            config.chmod(0o644)
            shutil.chown(runtime, "nobody")
        self.env["XDG_RUNTIME_DIR"] = str(runtime)
        env = dict(self.env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        drop = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] if as_root else []
        self._spawn([*drop, "sway", "-c", str(config)], log=self.home / "sway.log", env=env)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            ipc = sorted(runtime.glob("sway-ipc.*.sock"))
            wayland = sorted(p for p in runtime.glob("wayland-*") if not p.name.endswith(".lock"))
            if ipc and wayland:
                self.env["SWAYSOCK"] = str(ipc[0])
                break
            time.sleep(0.1)
        else:
            raise RuntimeError(f"sway did not start: {(self.home / 'sway.log').read_text(errors='replace')}")
        if not xwayland:
            self.env["WAYLAND_DISPLAY"] = wayland[0].name
            return
        # Its X server's display, as sway tells the programs it starts, and the right to use it.
        user = subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()
        self.run("swaymsg", f"exec 'echo $DISPLAY > $XDG_RUNTIME_DIR/display.tmp; xhost +si:localuser:{user}; "
                            "mv $XDG_RUNTIME_DIR/display.tmp $XDG_RUNTIME_DIR/display'")
        while time.monotonic() < deadline:
            if (runtime / "display").exists():
                self.env["DISPLAY"] = (runtime / "display").read_text().strip()
                return
            time.sleep(0.1)
        raise RuntimeError(f"sway's X server did not start: {(self.home / 'sway.log').read_text(errors='replace')}")

    def _start_kwin(self):
        # KWin reaches its scripts and screenshots over a session bus of its own. Its binary carries
        # a file capability a container may refuse: a plain copy of it runs.
        runtime = self.home / "runtime"
        runtime.mkdir(mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = str(runtime)
        read, write = os.pipe()
        self._spawn(["dbus-daemon", "--session", "--nofork", f"--print-address={write}"], pass_fds=(write,))
        os.close(write)
        with os.fdopen(read) as pipe:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = pipe.readline().strip()
        kwin = self.home / "kwin_wayland"
        shutil.copyfile(shutil.which("kwin_wayland"), kwin)
        kwin.chmod(0o755)
        socket = f"tiverlank-kwin-{os.getpid()}"
        # What its scripts print is logged by KWin 6 only where asked.
        env = dict(self.env, KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1", KWIN_WAYLAND_NO_PERMISSION_CHECKS="1",
                   QT_LOGGING_RULES="kwin_scripting=true")
        # KWin 6 composites its virtual output with QPainter where there is no render node, and then
        # has no screenshot interface: there it shows its output in a window on an X server of its
        # own (its X11 backend, composited with GL in software), which a screenshot of that X
        # server shows. The X server is KWin's alone: the programs see Wayland only.
        major = re.search(r"(\d+)\.\d+", self.run(str(kwin), "--version").stdout)
        if major and int(major.group(1)) >= 6:
            self.kwin_x_display = self._new_x_server("1280x800")
            output = ["--x11-display", self.kwin_x_display]
        else:
            output = ["--virtual"]
        self._spawn([str(kwin), *output, "--socket", socket, "--width", "1280", "--height", "800", "--no-lockscreen",
                     "--no-global-shortcuts"], log=self.home / "kwin.log", env=env)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            # Ready once it answers on the bus, its Wayland socket made.
            if (runtime / socket).exists() and self.run("dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                                                         "/Scripting", "org.freedesktop.DBus.Peer.Ping").returncode == 0:
                self.env["WAYLAND_DISPLAY"] = socket
                return
            time.sleep(0.2)
        raise RuntimeError(f"kwin did not start: {(self.home / 'kwin.log').read_text(errors='replace')}")

    def _start_phoc(self):
        # The phone compositor (layer-shell version 4), headless, one 1280 by 720 output.
        runtime = self.home / "runtime"
        runtime.mkdir(mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = str(runtime)
        config = self.home / "phoc.ini"
        config.write_text("[core]\nxwayland=false\n\n[output:HEADLESS-1]\nmode=1280x720\nscale=1\n")
        env = dict(self.env, WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_HEADLESS_OUTPUTS="1")
        self._spawn(["phoc", "-C", str(config), "-E", "sleep 100000"], log=self.home / "phoc.log", env=env)
        self._await_wayland_socket(runtime, "phoc")

    def _start_labwc(self):
        # A stacking compositor of the wlroots family (layer-shell version 4, Debian 13), headless,
        # one 1280 by 720 output. No window gets the compositor's title bar: the tests' own window
        # wants none, which a screenshot could take for the bar.
        runtime = self.home / "runtime"
        runtime.mkdir(mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = str(runtime)
        config = self.home / ".config" / "labwc"
        config.mkdir(parents=True)
        (config / "rc.xml").write_text('<labwc_config><windowRules><windowRule identifier="*" serverDecoration="no"/>'
                                       '</windowRules></labwc_config>\n')
        env = dict(self.env, WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_HEADLESS_OUTPUTS="1")
        self._spawn(["labwc"], log=self.home / "labwc.log", env=env)
        self._await_wayland_socket(runtime, "labwc")

    def _await_wayland_socket(self, runtime, name):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            wayland = sorted(p for p in runtime.glob("wayland-*") if not p.name.endswith(".lock"))
            if wayland:
                self.env["WAYLAND_DISPLAY"] = wayland[0].name
                return
            time.sleep(0.1)
        raise RuntimeError(f"{name} did not start: {(self.home / f'{name}.log').read_text(errors='replace')}")

    def _start_cage(self):
        # The kiosk compositor shows one program, maximised; its X server is the desktop here. Like
        # sway it refuses to run as root: there it runs as nobody and lets root's programs use its X
        # server. What it runs tells the X server's display, then waits.
        as_root = os.geteuid() == 0
        runtime = self.home / "runtime"
        runtime.mkdir(mode=0o700)
        if as_root:
            self.home.chmod(0o711)
            shutil.chown(runtime, "nobody")
        self.env["XDG_RUNTIME_DIR"] = str(runtime)
        env = dict(self.env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        drop = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] if as_root else []
        user = subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()
        kiosk = (f"xhost +si:localuser:{user} >/dev/null; echo $DISPLAY > $XDG_RUNTIME_DIR/display.tmp; "
                 "mv $XDG_RUNTIME_DIR/display.tmp $XDG_RUNTIME_DIR/display; exec sleep 100000")
        self._spawn([*drop, "cage", "--", "sh", "-c", kiosk], log=self.home / "cage.log", env=env)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            wayland = sorted(p for p in runtime.glob("wayland-*") if not p.name.endswith(".lock"))
            if wayland and (runtime / "display").exists():
                # The programs see the X server alone; grim reaches the compositor.
                self.compositor = wayland[0].name
                self.env["DISPLAY"] = (runtime / "display").read_text().strip()
                return
            time.sleep(0.1)
        raise RuntimeError(f"cage did not start: {(self.home / 'cage.log').read_text(errors='replace')}")

    def kwin_script(self, source):
        """Runs a KWin script; what it prints goes to KWin's log, which is returned whole."""
        script = self.home / f"script-{time.monotonic_ns()}.js"
        script.write_text(source)
        loaded = self.run("dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                          "org.kde.kwin.Scripting.loadScript", f"string:{script}", f"string:{script.name}")
        number = re.search(r"int32 (\d+)", loaded.stdout)
        if not number:
            raise RuntimeError(f"KWin did not take the script: {loaded.stderr}")
        # KWin 6 places the script at /Scripting/ScriptN, KWin 5 at /N.
        if self.run("dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                    f"/Scripting/Script{number.group(1)}", "org.kde.kwin.Script.run").returncode != 0:
            self.run("dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", f"/{number.group(1)}",
                     "org.kde.kwin.Script.run")
        self.run("dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                 "org.kde.kwin.Scripting.unloadScript", f"string:{script.name}")
        return (self.home / "kwin.log").read_text(errors="replace")

    def offers_screenshots(self):
        """Whether KWin's screen can be pictured: through the X server it shows its output on, or
        through its screenshot interface."""
        if self.kwin_x_display:
            return True
        found = self.run("dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/org/kde/KWin",
                         "org.freedesktop.DBus.Introspectable.Introspect")
        return '<node name="ScreenShot2"' in found.stdout

    def screenshot(self, path):
        """The whole screen into `path`; False where none could be taken."""
        if self.name == "kwin-wayland" and self.kwin_x_display:
            return subprocess.run(["import", "-window", "root", str(path)], env=dict(self.env, DISPLAY=self.kwin_x_display),
                                  capture_output=True).returncode == 0
        if self.name == "kwin-wayland":
            return self.run(os.environ["TIVERLANK_KWIN_SHOT"], str(path)).returncode == 0
        if self.name == "cage-xwayland":
            return subprocess.run(["grim", str(path)], env=dict(self.env, WAYLAND_DISPLAY=self.compositor),
                                  capture_output=True).returncode == 0
        return self.run("grim", str(path)).returncode == 0

    def sway_window(self):
        """The program's window as sway has it (rect: its place and size; fullscreen_mode), or None."""
        tree = json.loads(self.run("swaymsg", "-t", "get_tree").stdout or "{}")
        found = []

        def walk(node):
            if node.get("pid") and (node.get("app_id") == "tiverlank" or
                                    (node.get("window_properties") or {}).get("class") == "Tiverlank"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(tree)
        return found[0] if found else None

    def run(self, *args, **kwargs):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True, **kwargs)

    def stop(self):
        for process in reversed(self.processes):
            try:
                os.killpg(process.pid, signal.SIGTERM)
                process.wait(timeout=10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                pass
            # What is left of its group goes too: the child sway forks to start Xwayland blocks
            # every signal and outlived sway's end, with its Xwayland.
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()
        self.processes = []
        shutil.rmtree(self.home, ignore_errors=True)
