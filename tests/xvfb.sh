# Sourced by the test sessions. Every process a session starts is remembered in a
# pid file of its display, and stopping ends exactly those: the machine is shared.

session_dir() { echo "${TMPDIR:-/tmp}/tiverlank-display${DISPLAY#:}"; }

# remembered NAME: true while the process started under NAME is still running.
remembered() {
  local file
  file="$(session_dir)/$1.pid"
  [ -f "$file" ] && kill -0 "$(cat "$file")" 2>/dev/null
}

# start_remembered NAME COMMAND...: starts COMMAND in the background, unless it runs already.
start_remembered() {
  local name=$1
  shift
  remembered "$name" && return 0
  mkdir -p "$(session_dir)"
  nohup "$@" </dev/null >/dev/null 2>&1 &
  echo $! >"$(session_dir)/$name.pid"
}

# stop_remembered NAME: ends the process started under NAME, and waits for it to go.
stop_remembered() {
  local file pid
  file="$(session_dir)/$1.pid"
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  rm -f "$file"
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}

xvfb_start() {
  if ! xdpyinfo >/dev/null 2>&1; then
    start_remembered xvfb Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  fi
  xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY" >&2; return 1; }
}

xvfb_stop() { stop_remembered xvfb; }
