#!/bin/sh
# Runs a command on the display of the Windows-side test session (tests/wine/session.sh).
set -eu
: "${SESSION_DIR:?}"
DISPLAY=$(cat "$SESSION_DIR/display")
export DISPLAY
exec "$@"
