# Starting the stand-in servers and walking a tour against them, in one place: ./run
# and the tour tests source this file, so the command a newcomer types and the one
# the tests run cannot drift apart.
#
#   standins_start BIN_DIR DATA_DIR WORK [KNOB...]
#       starts BIN_DIR/cubby-standin on free loopback ports (an empty DATA_DIR: the sample
#       data installed beside it; KNOBs go to it as they
#       stand), waits for its "ready" line and sets appserver, navigation, server and
#       cubby_servers, the application's options that point it at these servers. The
#       servers' own messages go to WORK/standin.err.
#   cubby_command BIN_DIR [HOME]
#       prints the command line that starts the application against the servers
#       (on HOME, when given: ./run's window's, so that a start by hand while that
#       window is open brings it to the front).
#   standins_stop
#   tour_knobs TOUR      prints the stand-in knobs a tour asks for on its
#                        "# stand-in:" line (none for most tours)
#   tour_walk BIN_DIR TOUR SHOTS HOME LOG
#       walks TOUR headless, its screenshots into SHOTS and the application's output
#       into LOG; fails when the tour fails, a screenshot is missing, or the tour left
#       in HOME anything others could open (home_private).
#   home_private HOME
#       fails, naming them, when a folder under HOME others could open or a file they
#       could read is there: what a parent's use leaves is hers alone (the shared
#       Documents/videos aside).

standins_pid=""
cubby_servers=()

standins_start() {
  local bin=$1 data=$2 work=$3
  shift 3
  # Emptied here, before the start: the started program's own redirection empties the
  # file only once it runs, and a second start in the same WORK would meanwhile read
  # the first one's "ready".
  : >"$work/standin.out"
  "$bin/cubby-standin" --port "${STANDIN_PORT:-0}" ${data:+--data "$data"} "$@" >"$work/standin.out" 2>"$work/standin.err" &
  standins_pid=$!
  # The servers print their addresses one after another, then "ready": an address
  # read before that line may not be printed yet.
  local ready=""
  for _ in $(seq 300); do
    ready=$(awk '$1 == "ready" { print "yes"; exit }' "$work/standin.out")
    [[ -n "$ready" ]] && break
    if ! kill -0 "$standins_pid" 2>/dev/null; then
      echo "the stand-in servers stopped:" >&2
      cat "$work/standin.err" >&2
      return 1
    fi
    sleep 0.1
  done
  if [[ -z "$ready" ]]; then
    echo "the stand-in servers did not start within 30 s" >&2
    cat "$work/standin.err" >&2
    return 1
  fi
  appserver=$(awk '$1 == "appserver" { print $2; exit }' "$work/standin.out")
  # The chat connects through the stand-in's navigation server.
  navigation=$(awk '$1 == "navigation" { print $2; exit }' "$work/standin.out")
  if [[ -z "$appserver" || -z "$navigation" ]]; then
    echo "no address from the stand-in servers:" >&2
    cat "$work/standin.out" >&2
    return 1
  fi
  server=${appserver%/pallido/mobile/}
  # On the command line, not in a configuration file: the line ./run prints for
  # starting the application by hand is then the one every tour runs.
  cubby_servers=(--server "$server" --navi "$navigation")
}

cubby_command() {
  printf '%q' "$(cd "$1" && pwd)/cubby"
  printf ' %q' "${cubby_servers[@]}"
  [[ -n "${2:-}" ]] && printf ' --home %q' "$2"
  printf '\n'
}

# The addresses as the servers printed them, without the "ready" line.
standins_addresses() {
  grep -v '^ready$' "$1/standin.out"
}

standins_stop() {
  local pid=$standins_pid
  standins_pid=""
  [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

tour_knobs() {
  sed -n 's/^# stand-in:[[:space:]]*//p' "$1" | head -n 1
}

# A tour runs with the fixtures for the devices (sound on the clock, a tone for the
# microphone, ...), unless CUBBY_CONFIG names another configuration.
standins_fixtures="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/resources/config/fixtures.json"

tour_walk() {
  local bin=$1 tour=$2 shots=$3 home=$4 log=$5
  CUBBY_CONFIG=${CUBBY_CONFIG:-$standins_fixtures} "$bin/cubby" "${cubby_servers[@]}" --headless --tour "$tour" --shots "$shots" --home "$home" >"$log" 2>&1
  local status=$?
  if [[ $status -ne 0 ]]; then
    # The runner names the step that failed; its screenshot is beside the others.
    grep 'tour: ' "$log" | tail -n 3 >&2
    echo "tour failed with status $status (the application's output: $log)" >&2
    return 1
  fi
  local count expected
  count=$(find "$shots" -maxdepth 1 -name '*.png' | wc -l)
  expected=$(grep -c '^screenshot ' "$tour")
  if [[ $count -ne $expected ]]; then
    echo "tour saved $count of $expected screenshots" >&2
    return 1
  fi
  home_private "$home"
}

home_private() {
  local home=$1 open
  open=$(find "$home" \( -path "$home/Documents/videos" -o -path "$home/Documents/videos/*" \) -prune -o \
    \( -type d -perm /o+rx -o -type f -perm /o+r \) -print)
  [[ -z "$open" ]] && return 0
  echo "others can open what the parent's use left in the home folder:" >&2
  printf '%s\n' "$open" >&2
  return 1
}
