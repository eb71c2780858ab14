# Sourced by the set-up and run scripts: whether there is a display to run on. It asks nothing of
# the display, whose tools may not be installed: a local X display's socket or a Wayland socket is
# there, or DISPLAY names another machine's.
has_display() {
  if [ -n "${WAYLAND_DISPLAY:-}" ] && [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/$WAYLAND_DISPLAY" ]; then
    return 0
  fi
  case "${DISPLAY:-}" in
  "") return 1 ;;
  :*) local number=${DISPLAY#:}; [ -S "/tmp/.X11-unix/X${number%%.*}" ] ;;
  *) return 0 ;;
  esac
}
