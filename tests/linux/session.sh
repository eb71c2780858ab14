#!/usr/bin/env bash
# Starts or stops the X display of the run command: Xvfb on a free display with the Openbox
# window manager, which draws title bars and honours keep-above and skip-taskbar.
# SESSION_DIR names the session's folder; start writes the display there.
set -euo pipefail
source "$(dirname "$0")/../xvfb.sh"
case "${1:-}" in
start)
  xvfb_start
  if ! remembered openbox; then
    start_remembered openbox openbox --sm-disable
    sleep 1
  fi
  ;;
stop)
  stop_remembered openbox
  xvfb_stop
  ;;
esac
