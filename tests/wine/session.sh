#!/usr/bin/env bash
# Starts or stops what the Windows-side tests share: a Wine prefix with its
# server kept up, and an Xvfb display. WINEPREFIX and DISPLAY come from ctest.
set -euo pipefail
: "${WINEPREFIX:?}" "${DISPLAY:?}"
export WINEDEBUG=-all
display_number=${DISPLAY#:}

case "${1:-}" in
start)
  if ! xdpyinfo >/dev/null 2>&1; then
    rm -f "/tmp/.X${display_number}-lock" "/tmp/.X11-unix/X${display_number}"
    nohup Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY" >&2; exit 1; }
  fi
  mkdir -p "$WINEPREFIX"
  # A server kept up between the short test programs; it must not hold ctest's output open.
  wineserver -p 120 </dev/null >/dev/null 2>&1 || true
  # Creates the prefix on first use and starts Wine's services here, so they do not
  # inherit (and hold open) the output of the first test program.
  wineboot </dev/null >/dev/null 2>&1
  echo "Wine prefix $WINEPREFIX ready on display $DISPLAY"
  ;;
stop)
  wineserver -k 2>/dev/null || true
  if [ -f "/tmp/.X${display_number}-lock" ]; then
    kill "$(tr -d ' ' <"/tmp/.X${display_number}-lock")" 2>/dev/null || true
  fi
  ;;
*)
  echo "usage: session.sh start|stop" >&2
  exit 2
  ;;
esac
