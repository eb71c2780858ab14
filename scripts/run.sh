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

bash scripts/setup.sh
if $windows; then
  cmake --no-warn-unused-cli -S . -B build/win32 -G Ninja --toolchain cmake/mingw-i686.cmake >/dev/null
  cmake --build build/win32 --target Tiverlank
  export WINEDEBUG=-all WINEPREFIX="$PWD/build/wineprefix-run"
  program=(wine build/win32/Tiverlank.exe)
  session=tests/wine/session.sh
else
  cmake -S . -B build/native -G Ninja >/dev/null
  cmake --build build/native --target tiverlank
  program=(build/native/tiverlank)
  session=tests/linux/session.sh
fi
export LC_ALL=ja_JP.UTF-8

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "${program[@]}" "$@"
fi

# No display: a virtual one, with a window manager (or Wine's desktop) that draws the title bar.
export DISPLAY=:58
bash "$session" start >/dev/null
trap 'bash "$session" stop' EXIT
"${program[@]}" "$@" &
pid=$!
sleep 3
shot="$PWD/build/tiverlank-screenshot.png"
import -window root "$shot"
echo "No display here: Tiverlank ran in Xvfb. Screenshot of the running window: $shot"
# It closes itself after about 6 s unless kept open; nobody can close it here, so stop it after 10 s.
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "Ended after 10 s (kept open; there is no user here to close it)."
  kill "$pid" 2>/dev/null || true
fi
exit 0
