#!/usr/bin/env bash
# Builds Tiverlank and starts it, passing on any arguments (such as /noclose).
#   bash scripts/run.sh [args]            the native Linux program
#   bash scripts/run.sh --windows [args]  Tiverlank.exe under Wine
# With a display it runs there. Without one it runs in Xvfb, saves a screenshot of the
# running window and says where.
set -euo pipefail
cd "$(dirname "$0")/.."

windows=false
if [ "${1:-}" = "--windows" ]; then
  windows=true
  shift
fi

if $windows; then
  bash scripts/setup.sh windows
  source scripts/windows-tree.sh
  build_shipped_exe
  # Wine draws the Japanese message boxes only under a Japanese locale.
  export WINEDEBUG=-all WINEPREFIX="$PWD/build/wineprefix-run" LC_ALL=ja_JP.UTF-8
  program=(wine build/win32/Tiverlank.exe)
  session=tests/wine/session.sh
else
  bash scripts/setup.sh native
  # Only the program, in a tree of its own: the tests' libraries need not be installed for it,
  # and the test command's tree (build/native) keeps its tests.
  cmake -S . -B build/run -G Ninja -DTIVERLANK_TESTS=OFF >/dev/null
  cmake --build build/run --target tiverlank
  program=(build/run/tiverlank)
  session=tests/linux/session.sh
fi

# The same judgement as the set-up's, which installed Xvfb and its tools only where there is none.
source scripts/display.sh
if has_display; then
  exec "${program[@]}" "$@"
fi

# No display: a virtual one on a free display, with a window manager (or Wine's desktop) that
# draws the title bar.
export SESSION_DIR="$PWD/build/run-session"
bash "$session" start >/dev/null
trap 'bash "$session" stop' EXIT
DISPLAY=$(cat "$SESSION_DIR/display")
export DISPLAY
"${program[@]}" "$@" &
pid=$!
# The picture shows the window and a margin around it, found by its caption (the uptime).
shot="$PWD/build/tiverlank-screenshot.png"
window=
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '^([0-9]+days? \+ )?[0-9]+:[0-9]{2} [0-9]{2}\.[0-9]{2}$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
sleep 1
if [ -n "$window" ]; then
  info=$(xwininfo -id "$window")
  X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  WIDTH=$(sed -n 's/.*Width: *//p' <<<"$info")
  HEIGHT=$(sed -n 's/.*Height: *//p' <<<"$info")
  import -window root -crop "$((WIDTH + 40))x$((HEIGHT + 40))+$((X - 20))+$((Y - 20))" +repage "$shot"
else
  import -window root "$shot"
fi
echo "No display here: Tiverlank ran in Xvfb. Screenshot of the running window: $shot"
# It closes itself after about 6 s unless kept open; nobody can close it here, so stop it after 10 s.
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "Ended after 10 s (kept open; there is no user here to close it)."
  kill "$pid" 2>/dev/null || true
fi
exit 0
