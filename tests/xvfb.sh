# Sourced by the test sessions: an Xvfb server on $DISPLAY, started when none answers there.
xvfb_start() {
  local number=${DISPLAY#:}
  if ! xdpyinfo >/dev/null 2>&1; then
    rm -f "/tmp/.X${number}-lock" "/tmp/.X11-unix/X${number}"
    nohup Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  fi
  xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY" >&2; return 1; }
}

xvfb_stop() {
  local lock="/tmp/.X${DISPLAY#:}-lock"
  if [ -f "$lock" ]; then kill "$(tr -d ' ' <"$lock")" 2>/dev/null || true; fi
}
