#!/usr/bin/env bash
# Starts or stops what the Windows-side tests share: an Xvfb display of their own and a
# Wine prefix with its server kept up. WINEPREFIX and SESSION_DIR come from ctest.
#   session.sh start | stop
#   session.sh prefix     only makes the prefix WINEPREFIX, when it is not there yet
set -euo pipefail
: "${WINEPREFIX:?}"
export WINEDEBUG=-all

make_prefix() {
  [ -f "$WINEPREFIX/system.reg" ] && return 0
  mkdir -p "$WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1
  # Every program of the prefix runs in one Wine virtual desktop, which draws
  # Windows-style frames and title bars (there is no window manager here).
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f </dev/null >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f </dev/null >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

if [ "${1:-}" = prefix ]; then
  make_prefix
  exit 0
fi

source "$(dirname "$0")/../xvfb.sh"
case "${1:-}" in
start)
  xvfb_start
  make_prefix
  # A server kept up between the short test programs, and Wine's services started
  # here so that they do not inherit (and hold open) a test program's output.
  wineserver -p 120 </dev/null >/dev/null 2>&1 || true
  wineboot </dev/null >/dev/null 2>&1
  # Wine's virtual desktop ends when its last window closes and takes with it the windows of a
  # program starting just then; a hidden window of the probe holds it up until the server ends.
  if [ -n "${TIVERLANK_PROBE:-}" ] && ! remembered keep-desktop; then
    start_remembered keep-desktop wine "$TIVERLANK_PROBE" keep-desktop
    for _ in $(seq 300); do
      wine "$TIVERLANK_PROBE" windows 2>/dev/null </dev/null | grep -q "tiverlank tests" && break
      sleep 0.1
    done
  fi
  echo "Wine prefix $WINEPREFIX ready on display $DISPLAY"
  ;;
stop)
  # Ends this prefix's programs only (the prefix is ours), then our display.
  wineserver -k 2>/dev/null || true
  stop_remembered keep-desktop
  xvfb_stop
  ;;
*)
  echo "usage: session.sh start|stop" >&2
  exit 2
  ;;
esac
