"""The source tree's includes point down and never form a cycle."""
import pathlib
import re
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SEARCH = [ROOT / "src", ROOT / "res"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# What each folder of src/ may include, besides itself.
ALLOWED = {
    "common": set(),
    "clock": {"common"},
    "settings": {"common", "platform"},
    "platform": {"common"},
    "shell": {"clock", "settings", "platform", "common", "res"},
    "res": {"platform", "common"},
}


def layer(path):
    rel = path.relative_to(ROOT)
    return "res" if rel.parts[0] == "res" else rel.parts[1]


def resolve(name, including):
    for base in [including.parent] + SEARCH:
        candidate = (base / name).resolve()
        if candidate.is_file():
            return candidate
    return None


def graph():
    files = [p for base in SEARCH for p in base.rglob("*") if p.suffix in (".hpp", ".cpp", ".h", ".rc")]
    edges = {}
    for f in files:
        edges[f] = [t for t in (resolve(n, f) for n in INCLUDE.findall(f.read_text(encoding="utf-8"))) if t]
    return edges


class Includes(unittest.TestCase):
    def test_every_include_points_down(self):
        wrong = []
        for f, targets in graph().items():
            for t in targets:
                a, b = layer(f), layer(t)
                entry_point = f.name == "entry.cpp" and a == "platform" and t.name == "Tiverlank.hpp"
                if a != b and b not in ALLOWED[a] and not entry_point:
                    wrong.append(f"{f.relative_to(ROOT)} -> {t.relative_to(ROOT)}")
        self.assertEqual(wrong, [])

    def test_a_backend_includes_no_other_backends_files(self):
        wrong = []
        for f, targets in graph().items():
            parts = f.relative_to(ROOT).parts
            if len(parts) < 4 or parts[1] != "platform":
                continue
            for t in targets:
                tp = t.relative_to(ROOT).parts
                if len(tp) >= 4 and tp[1] == "platform" and tp[2] != parts[2]:
                    wrong.append(f"{f.relative_to(ROOT)} -> {t.relative_to(ROOT)}")
        self.assertEqual(wrong, [])

    def test_no_unit_reaches_itself(self):
        # A unit is a header with its source file: closing_rules.cpp including Unit1.hpp while
        # Unit1.cpp includes closing_rules.hpp is a cycle.
        edges = {}
        for f, targets in graph().items():
            edges.setdefault(f.with_suffix(""), set()).update(t.with_suffix("") for t in targets if t.with_suffix("") != f.with_suffix(""))
        state, cycles = {}, []

        def visit(node, stack):
            state[node] = "open"
            for t in edges.get(node, []):
                if state.get(t) == "open":
                    cycles.append(" -> ".join(str(p.relative_to(ROOT)) for p in stack[stack.index(t):] + [t]))
                elif t not in state:
                    visit(t, stack + [t])
            state[node] = "done"

        for node in edges:
            if node not in state:
                visit(node, [node])
        self.assertEqual(cycles, [])


class LinuxRules(unittest.TestCase):
    def test_the_rules_reach_no_toolkit_or_protocol_header(self):
        # The Linux backend's plain rules are tested without a display: neither they nor any header
        # of ours they include may bring in GTK, GDK, GLib, cairo, X11 or Wayland.
        rules = ROOT / "src" / "platform" / "gtk" / "rules"
        system = re.compile(r'^\s*#\s*include\s+<((gtk|gdk|glib|gio|cairo|pango|X11|wayland)[^>]*)>', re.M)
        edges = graph()
        wrong = []
        for start in sorted(rules.iterdir()):
            seen, todo = set(), [start]
            while todo:
                f = todo.pop()
                if f in seen:
                    continue
                seen.add(f)
                wrong += [f"{start.relative_to(ROOT)}: <{m.group(1)}> in {f.relative_to(ROOT)}"
                          for m in system.finditer(f.read_text(encoding="utf-8"))]
                todo += edges.get(f, [])
        self.assertEqual(wrong, [])


class Processes(unittest.TestCase):
    def test_no_script_finds_or_ends_a_process_by_name(self):
        # The machines are shared: scripts end the processes they started, by pid.
        by_name = re.compile(r"\b(pkill|pgrep|killall)\b")
        hits = []
        for folder in ("tests", "scripts", "bench", ".ci", "fuzz"):
            for p in (ROOT / folder).rglob("*"):
                if p.suffix in (".sh", ".py", "") and p.is_file() and p != pathlib.Path(__file__).resolve():
                    text = p.read_text(encoding="utf-8", errors="replace")
                    hits += [f"{p.relative_to(ROOT)}: {line.strip()}" for line in text.splitlines() if by_name.search(line)]
        self.assertEqual(hits, [])


if __name__ == "__main__":
    unittest.main()
