#!/usr/bin/env bash
# Builds Tiverlank.exe and starts it under Wine, passing on any arguments (such as /noclose).
# With a display it runs there. Without one it runs in Xvfb, saves a screenshot of the
# running window and says where.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --no-warn-unused-cli -S . -B build/win32 -G Ninja --toolchain cmake/mingw-i686.cmake >/dev/null
cmake --build build/win32 --target Tiverlank

exe=build/win32/Tiverlank.exe
export WINEDEBUG=-all LC_ALL=ja_JP.UTF-8

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec wine "$exe" "$@"
fi

# No display: a virtual one, with a Wine desktop that draws the title bar.
export DISPLAY=:58 WINEPREFIX="$PWD/build/wineprefix-run"
bash tests/wine/session.sh start >/dev/null
trap 'bash tests/wine/session.sh stop' EXIT
wine "$exe" "$@" &
program=$!
sleep 3
shot="$PWD/build/tiverlank-screenshot.png"
import -window root "$shot"
echo "No display here: Tiverlank ran in Xvfb. Screenshot of the running window: $shot"
# It closes itself after about 6 s unless kept open; nobody can close it here, so stop it after 10 s.
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && echo "Ended after 10 s (kept open; there is no user here to close it)."
exit 0
