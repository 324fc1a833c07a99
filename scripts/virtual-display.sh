# Sourced by the scripts that run the program on a virtual X display.
#
# start_virtual_display: starts Xvfb (1280x800, 24 bits) on a display number
# the X server picks itself (-displayfd) and exports DISPLAY; sets xvfb_pid.
# The server takes the number by binding its socket, so checks started at the
# same moment (ctest -j) each get a display of their own: probing for a free
# number first and starting the server afterwards lets two of them pick the
# same one, and then one program's keys and clicks go to the other's window.
# A server that reported its number is asked for its screen before it is
# used; one that does not answer is ended and another started, three times
# at most. Returns 1 when no server came up and answered.
start_virtual_display() {
  local try
  for try in 1 2 3; do
    start_one_virtual_display && return 0
    echo "virtual-display: X server $try did not come up or answer; starting another" >&2
    stop_virtual_display
  done
  return 1
}

start_one_virtual_display() {
  local number_file number=""
  number_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  # The number is written, newline-terminated, once the server listens.
  for _ in $(seq 200); do
    if [ "$(wc -l <"$number_file")" -ge 1 ]; then
      number="$(head -1 "$number_file")"
      break
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$number_file"
  [ -n "$number" ] || return 1
  export DISPLAY=":$number"
  # It must answer there, and still be ours, before anything uses it.
  [ "$(timeout 10 xdotool getdisplaygeometry 2>/dev/null)" = "1280 800" ] \
    && kill -0 "$xvfb_pid" 2>/dev/null
}

# stop_virtual_display: ends the server start_virtual_display started.
stop_virtual_display() {
  [ -n "${xvfb_pid:-}" ] || return 0
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}
