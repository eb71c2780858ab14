#!/usr/bin/env bash
# Starts or stops the X display of the Linux desktop tests: Xvfb with the Openbox
# window manager, which draws title bars and honours keep-above and skip-taskbar.
set -euo pipefail
: "${DISPLAY:?}"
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
