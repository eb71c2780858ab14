#!/usr/bin/env python3
"""CPU time an hour of the native tiverlank kept open, against the least a clock drawn at the
display's rate costs: a reference client of the bench's own with no toolkit (reference_x11, an
Xlib window copying changed glyph cells from a pixmap, paced to the display's rate; on sway
reference_layer, a layer surface with two reused buffers drawn after each frame callback), and
where given an earlier build of tiverlank.

Each run has a fresh desktop of its own: the program is started, left for its start-up (3 s),
then measured for the given time with the display server and window manager beside it (on sway
the compositor is both, and is given once, as the server). Rounds take the programs in turn, so
that a shared machine's drift falls on all alike; each round's whole-desktop sums are paired. The
figures are medians, scaled to an hour; memory is the program's resident and proportional set at
the end of its run. Each round also measures the desktop alone, with no client: what a client adds
to it is the part of the whole that is the client's doing, the part that can follow the display's
rate.

`--hz N` runs the display at N frames a second: on sway a custom mode of its output; on X11 Xorg's
dummy driver with a mode of that rate, in place of Xvfb, which has no refresh rate. `--hz 60,30`
takes each rate in each round, and pairs each client at 30 with itself at 60, round by round.

`--cpus 2,3` keeps the runs on those cores, away from whatever else the machine runs.

Usage (after scripts/test.sh has built build/native):
    python3 bench/measure_linux.py [seconds per run, 20] [rounds, 5] [desktop, openbox] [earlier tiverlank]
                                   [--hz N[,N...]] [--cpus LIST]
"""
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path
import os

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "linux"))
from desktops import Desktop  # noqa: E402

BUILD = ROOT / "build" / "native"
START_UP = 3.0


def cpu_of(pid):
    """CPU seconds of the process's threads so far, to the nanosecond: the scheduler's own count,
    where /proc/PID/stat's is in clock ticks (a 30 s run of a program spending 1 % of a core is
    30 ticks, each 3 % of it). Its threads live as long as it does here."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            total += int((task / "schedstat").read_text().split()[0])
        except FileNotFoundError:  # a thread that ended while it was counted
            pass
    return total / 1e9


def memory_of(pid):
    """Resident and proportional set, in KiB."""
    found = {}
    for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
        key, _, value = line.partition(":")
        if key in ("Rss", "Pss"):
            found[key] = int(value.split()[0])
    return found["Rss"], found["Pss"]


def one_run(desktop_name, command, cwd, seconds, hz):
    """The program's CPU seconds, the server's and the window manager's, and the program's memory.
    With no command, the desktop alone."""
    desktop = Desktop(desktop_name, refresh=None if not hz or desktop_name.startswith("sway") else hz)
    try:
        if hz and desktop_name.startswith("sway"):
            # One argument: swaymsg would take --custom for an option of its own.
            changed = desktop.run("swaymsg", f"output * mode --custom 1280x720@{hz}Hz")
            if '"success": true' not in changed.stdout:
                raise RuntimeError(f"sway did not take {hz} Hz: {changed.stdout}{changed.stderr}")
        others = [desktop.processes[0].pid, desktop.processes[-1].pid]
        if others[0] == others[1]:
            others = others[:1]
        process = None if command is None else subprocess.Popen(
            command, env=desktop.env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        measured = ([process.pid] if process else []) + others
        try:
            time.sleep(START_UP)
            before = [cpu_of(pid) for pid in measured]
            time.sleep(seconds)
            spent = [cpu_of(pid) - at_first for pid, at_first in zip(measured, before)]
            memory = memory_of(process.pid) if process else (0, 0)
        finally:
            if process:
                process.terminate()
                process.wait(timeout=10)
        return ([] if process else [0.0]) + spent, memory
    finally:
        desktop.stop()


def report(desktop_name, hz, rounds, seconds, runs, memory):
    """The figures of one display rate: `runs` and `memory` by program, a list a round."""
    hour = 3600 / seconds
    medians = {name: [statistics.median(run[i] for run in got) * hour for i in range(len(got[0]))]
               for name, got in runs.items()}
    columns = ["program", "server", "window manager"][:len(next(iter(medians.values())))]
    rate = f", the display at {hz} Hz" if hz else ""
    print(f"on {desktop_name}{rate}, {rounds} rounds of {seconds:.0f} s, each on a fresh desktop; "
          "median CPU seconds an hour")
    print(f"{'':20}" + "".join(f"{c:>16}" for c in columns) + f"{'sum':>10}{'RSS KiB':>10}{'PSS KiB':>10}")
    for name, figures in medians.items():
        rss = statistics.median(m[0] for m in memory[name])
        pss = statistics.median(m[1] for m in memory[name])
        print(f"{name:20}" + "".join(f"{f:16.1f}" for f in figures) + f"{sum(figures):10.1f}{rss:10.0f}{pss:10.0f}")
    for other in [n for n in runs if n not in ("tiverlank", "desktop alone")]:
        paired = [sum(a) / max(sum(b), 1e-9) for a, b in zip(runs["tiverlank"], runs[other])]
        print(f"whole desktop against {other}, paired by round: " + " ".join(f"{r:.2f}" for r in paired)
              + f"; median {statistics.median(paired):.2f}")
    # What each client adds to the desktop alone of its round.
    for name in [n for n in runs if n != "desktop alone"]:
        added = [(sum(a) - sum(idle)) * hour for a, idle in zip(runs[name], runs["desktop alone"])]
        print(f"added to the desktop alone by {name}, by round: " + " ".join(f"{a:.1f}" for a in added)
              + f"; median {statistics.median(added):.1f} s an hour")
    print()


def report_rates(rates, runs):
    """Each client at each later rate against itself at the first, paired by round: the program
    alone, the whole desktop, and what it adds to the desktop alone."""
    first = rates[0]
    for hz in rates[1:]:
        print(f"at {hz} Hz against {first} Hz, paired by round (medians):")
        for name in [n for n in runs[first] if n != "desktop alone"]:
            def ratio(part):
                return statistics.median(part(a, idle_a) / max(part(b, idle_b), 1e-9) for a, idle_a, b, idle_b in zip(
                    runs[hz][name], runs[hz]["desktop alone"], runs[first][name], runs[first]["desktop alone"]))
            print(f"  {name:20} program {ratio(lambda c, idle: c[0]):.2f}, whole desktop {ratio(lambda c, idle: sum(c)):.2f}, "
                  f"added to the desktop alone {ratio(lambda c, idle: sum(c) - sum(idle)):.2f}")


def main():
    args = sys.argv[1:]
    rates = [None]
    if "--hz" in args:
        at = args.index("--hz")
        rates = [int(r) for r in args[at + 1].split(",")]
        del args[at:at + 2]
    if "--cpus" in args:
        # The desktop and the program on cores of their own (what they start inherits them).
        at = args.index("--cpus")
        os.sched_setaffinity(0, {int(c) for c in args[at + 1].split(",")})
        del args[at:at + 2]
    seconds = float(args[0]) if len(args) > 0 else 20.0
    rounds = int(args[1]) if len(args) > 1 else 5
    desktop_name = args[2] if len(args) > 2 else "openbox"
    earlier = args[3] if len(args) > 3 else None
    # Each build in a folder of its own, so that each reads and writes a settings file of its own.
    work = Path(tempfile.mkdtemp(prefix="tiverlank-measure-"))
    builds = {"tiverlank": BUILD / "tiverlank"}
    if earlier:
        builds["earlier tiverlank"] = Path(earlier).resolve()
    programs = {}  # name: (command at a rate, folder)
    for number, (name, path) in enumerate(builds.items()):
        folder = work / str(number)
        folder.mkdir()
        shutil.copy(path, folder / "tiverlank")
        programs[name] = (lambda hz, path=folder / "tiverlank": [str(path), "/noclose"], folder)
    if desktop_name == "sway-wayland":
        programs["reference"] = (lambda hz: [str(BUILD / "bench" / "reference_layer")], work)
    else:
        programs["reference"] = (lambda hz: [str(BUILD / "bench" / "reference_x11"), str(hz or 60)], work)
    # What the desktop spends with no client at all, which no client can take away.
    programs["desktop alone"] = (lambda hz: None, work)
    runs = {hz: {name: [] for name in programs} for hz in rates}
    memory = {hz: {name: [] for name in programs} for hz in rates}
    try:
        for turn in range(rounds):
            names = list(programs)
            for hz in rates[turn % len(rates):] + rates[:turn % len(rates)]:
                for name in names[turn % len(names):] + names[:turn % len(names)]:
                    command, folder = programs[name]
                    cpu, used = one_run(desktop_name, command(hz), folder, seconds, hz)
                    runs[hz][name].append(cpu)
                    memory[hz][name].append(used)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for hz in rates:
        report(desktop_name, hz, rounds, seconds, runs[hz], memory[hz])
    if len(rates) > 1:
        report_rates(rates, runs)


if __name__ == "__main__":
    main()
