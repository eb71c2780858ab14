#!/usr/bin/env bash
# Starts or stops the X display of the Linux desktop tests: Xvfb with the Openbox
# window manager, which draws title bars and honours keep-above and skip-taskbar.
set -euo pipefail
: "${DISPLAY:?}"
source "$(dirname "$0")/../xvfb.sh"
case "${1:-}" in
start)
  xvfb_start
  if ! pgrep -f "openbox.*--sm-disable" >/dev/null; then
    nohup openbox --sm-disable </dev/null >/dev/null 2>&1 &
    sleep 1
  fi
  ;;
stop)
  pkill -f "openbox.*--sm-disable" || true
  xvfb_stop
  ;;
esac
