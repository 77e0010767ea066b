# Sourced by ./test and scripts/sanitize.sh: gives the suite a virtual display of its own
# when there is none. Xvfb picks a free display number itself (-displayfd) and writes it
# once it accepts connections, so the suite never shares a display with another run on
# this machine and never starts before the server is ready. Sets DISPLAY and xvfb_pid.
xvfb_pid=""
start_virtual_display() {
  [[ -z "${DISPLAY:-}" ]] && command -v Xvfb >/dev/null || return 0
  local fd
  fd=$(mktemp)
  Xvfb -displayfd 3 -maxclients 2048 -screen 0 1280x1024x24 -nolisten tcp 3>"$fd" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do [[ -s "$fd" ]] && break; sleep 0.05; done
  local number
  number=$(head -n 1 "$fd")
  rm -f "$fd"
  if [[ -z "$number" ]]; then
    echo "Xvfb did not start; the window tests will skip"
    kill "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
    return 0
  fi
  export DISPLAY=":$number"
}
stop_virtual_display() { [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null; return 0; }
