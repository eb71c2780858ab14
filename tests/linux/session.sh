#!/usr/bin/env bash
# Starts or stops the X display of the Linux desktop tests: Xvfb with the Openbox
# window manager, which draws title bars and honours keep-above and skip-taskbar.
set -euo pipefail
: "${DISPLAY:?}"
display_number=${DISPLAY#:}
case "${1:-}" in
start)
  if ! xdpyinfo >/dev/null 2>&1; then
    rm -f "/tmp/.X${display_number}-lock" "/tmp/.X11-unix/X${display_number}"
    nohup Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  fi
  if ! pgrep -f "openbox.*--sm-disable" >/dev/null; then
    nohup openbox --sm-disable </dev/null >/dev/null 2>&1 &
    sleep 1
  fi
  xdpyinfo >/dev/null
  ;;
stop)
  pkill -f "openbox.*--sm-disable" || true
  [ -f "/tmp/.X${display_number}-lock" ] && kill "$(tr -d ' ' <"/tmp/.X${display_number}-lock")" 2>/dev/null || true
  ;;
esac
