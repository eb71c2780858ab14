# Sourced by the session scripts. A session lives in a folder of its own, SESSION_DIR: every
# process it starts is remembered in a pid file there, and stopping ends exactly those (the
# machine is shared). Its display is a free one that Xvfb picks, written to
# $SESSION_DIR/display for whoever joins the session (tests/wine/in-session.sh).
: "${SESSION_DIR:?}"

# remembered NAME: true while the process started under NAME is still running.
remembered() {
  local file="$SESSION_DIR/$1.pid"
  [ -f "$file" ] && kill -0 "$(cat "$file")" 2>/dev/null
}

# start_remembered NAME COMMAND...: starts COMMAND in the background, unless it runs already.
start_remembered() {
  local name=$1
  shift
  remembered "$name" && return 0
  mkdir -p "$SESSION_DIR"
  nohup "$@" </dev/null >/dev/null 2>&1 &
  echo $! >"$SESSION_DIR/$name.pid"
}

# stop_remembered NAME: ends the process started under NAME, and waits for it to go.
stop_remembered() {
  local file="$SESSION_DIR/$1.pid" pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  rm -f "$file"
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}

# xvfb_start: joins the session's display while its Xvfb runs, else starts one on a free
# display. Exports DISPLAY either way.
xvfb_start() {
  mkdir -p "$SESSION_DIR"
  if remembered xvfb && [ -s "$SESSION_DIR/display" ]; then
    export DISPLAY; DISPLAY=$(cat "$SESSION_DIR/display")
    return 0
  fi
  rm -f "$SESSION_DIR/display" "$SESSION_DIR/display-number"
  start_remembered xvfb sh -c 'exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$1"' xvfb \
    "$SESSION_DIR/display-number"
  for _ in $(seq 100); do [ -s "$SESSION_DIR/display-number" ] && break; sleep 0.1; done
  [ -s "$SESSION_DIR/display-number" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(tr -d '\n' <"$SESSION_DIR/display-number")"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not answer on $DISPLAY" >&2; return 1; }
  echo "$DISPLAY" >"$SESSION_DIR/display"
}

xvfb_stop() {
  stop_remembered xvfb
  rm -f "$SESSION_DIR/display" "$SESSION_DIR/display-number"
}
