# The one way the scripts choose their X display (sourced by scripts/run,
# scripts/wine-run and the end-to-end harness): the display that DISPLAY
# names, or else a private Xvfb on a free display number that the X server
# finds itself (-displayfd), so that parallel runs never race for a number.
# shellcheck shell=bash

X_DISPLAY_PID=

# Starts a private Xvfb and exports DISPLAY; its log goes to LOG (default
# /dev/null). Fails, saying so, when the server does not start in 20 s.
x_display_start_virtual() {
  local log=${1:-/dev/null} fifo_dir number
  fifo_dir=$(mktemp -d) || return 1
  mkfifo "$fifo_dir/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo_dir/display" >"$log" 2>&1 &
  X_DISPLAY_PID=$!
  read -r -t 20 number <"$fifo_dir/display" || number=
  rm -rf "$fifo_dir"
  if [ -z "$number" ]; then
    echo "x-display: Xvfb did not start (log: $log)" >&2
    x_display_stop
    return 1
  fi
  export DISPLAY=:$number
}

# Keeps the DISPLAY that is set; starts a private one when none is.
x_display_choose() {
  [ -n "${DISPLAY:-}" ] && return 0
  x_display_start_virtual "$@"
}

# Stops the Xvfb that x_display_start_virtual started, if any.
x_display_stop() {
  if [ -n "$X_DISPLAY_PID" ]; then
    kill "$X_DISPLAY_PID" 2>/dev/null
    wait "$X_DISPLAY_PID" 2>/dev/null
  fi
  X_DISPLAY_PID=
  return 0
}
