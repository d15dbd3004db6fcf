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

# True when an X server answers on DISPLAY (within 10 s).
x_display_answers() {
  if command -v xdpyinfo >/dev/null; then
    timeout 10 xdpyinfo >/dev/null 2>&1
  else
    timeout 10 xset q >/dev/null 2>&1
  fi
}

# Keeps the DISPLAY that is set, once it answers (else says so, in one
# sentence, and fails); starts a private one when none is set.
x_display_choose() {
  if [ -n "${DISPLAY:-}" ]; then
    x_display_answers && return 0
    echo "x-display: no X server answers on DISPLAY=$DISPLAY; start one there, or unset DISPLAY to run on a private virtual display" >&2
    return 1
  fi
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
