#!/usr/bin/env bash
# A signal ends the application well whenever it comes, and soon, against freshly
# started stand-in servers:
# - SIGTERM 50, 100 and 300 ms after the start, 10 times each: status 0 every time.
#   "The start" is the moment it is seen from outside that the program runs: its
#   /proc entry names the program (the command `cubby` or the application it becomes)
#   and says SIGTERM is held or caught, which the command does in its first
#   instructions. Before that the process is still the shell's, whose SIGTERM ends it
#   by the default action whatever the program does; on a busy machine that takes a
#   while, and the road says how long it took;
# - every start catches SIGTERM, SIGHUP and SIGINT and ignores SIGPIPE; one started with
#   SIGHUP ignored (as nohup starts it) keeps it ignored: a SIGHUP changes nothing;
# - signed in, her chat connected and idle: SIGTERM to exit within 1 s (the times
#   measured are printed).
# Usage: signal_road.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1
src=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/cubby-signals.XXXXXX")
source "$src/scripts/standins.sh"
pid=""
trap '[[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null; standins_stop; rm -rf "$work"' EXIT
standins_start "$bin" "$src/standin/data" "$work" || exit 1
failed=0
printf '%s\n' 'wait "never shown" 600' >"$work/hold.tour"

# start NAME HOME TOUR [PREFIX...]: starts the application headless on HOME walking
# TOUR, its output in $work/NAME.log and its process id in $pid.
start() {
  local name=$1 home=$2 tour=$3
  shift 3
  "$@" "$bin/cubby" "${cubby_servers[@]}" --headless --tour "$tour" --shots "$work/shots-$name" --home "$home" \
    >"$work/$name.log" 2>&1 &
  pid=$!
}

# ended NAME: waits for the process (15 s at most; in a sanitizer build, whose end reads
# the whole heap, CUBBY_TIME_FACTOR times that), and sets $ended_at to the moment its end
# was seen ($EPOCHREALTIME: no process is started to read the time); it must end with
# status 0 and a clean log. The wait is the shell's own on its child, so the time
# measured is the program's end, not a polling step's.
ended() {
  local name=$1 status guard limit=$((15 * ${CUBBY_TIME_FACTOR:-1}))
  ( sleep "$limit" </dev/null >/dev/null 2>&1  # a sleep left behind holds no output of the test's
    echo "$name: still running $limit s after the signal" >&2
    kill -9 "$pid" 2>/dev/null ) &
  guard=$!
  wait "$pid"
  status=$?
  ended_at=$EPOCHREALTIME
  kill "$guard" 2>/dev/null
  wait "$guard" 2>/dev/null
  pid=""
  if [[ $status -ne 0 ]] || grep -qE 'Sanitizer|did not end|runtime error|tour failed' "$work/$name.log"; then
    echo "$name: ended with status $status" >&2
    tail -n 20 "$work/$name.log" >&2
    failed=1
    return 1
  fi
}

# running: waits (30 s at most) until the process $pid is seen to run the program, and
# sets $seen_ms to how long that took from its start ($started, date +%s%N).
running() {
  local exe mask=0 field value
  for _ in $(seq 3000); do
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null)
    if [[ $exe == "$program" || $exe == "$program-app" ]]; then
      mask=0
      while read -r field value; do
        [[ $field == SigBlk: || $field == SigCgt: ]] && mask=$((mask | 16#$value))
      done <"/proc/$pid/status"
      if (( (mask >> 14) & 1 )); then
        seen_ms=$(( ($(date +%s%N) - started) / 1000000 ))
        return 0
      fi
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.01
  done
  return 1
}
program=$(readlink -f "$bin/cubby")

# launched NAME: waits until the process has launched (its push client runs).
launched() {
  for _ in $(seq 300); do
    grep -q 'push client started' "$work/$1.log" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# signal_set PID FIELD SIGNAL: whether /proc says SIGNAL is in the process's FIELD
# (SigIgn, SigCgt).
signal_set() {
  local mask
  mask=$(awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/status")
  (( (16#$mask >> ($3 - 1)) & 1 ))
}

early=0
seen_most=0
seen_all=0
for delay in 0.05 0.1 0.3; do
  for round in $(seq 10); do
    started=$(date +%s%N)
    start "early-$delay-$round" "$work/home-early-$delay-$round" "$work/hold.tour"
    if ! running; then
      echo "early-$delay-$round: the program was not seen to run within 30 s" >&2
      failed=1
      kill -9 "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      pid=""
      continue
    fi
    seen_all=$((seen_all + seen_ms))
    (( seen_ms > seen_most )) && seen_most=$seen_ms
    sleep "$delay"
    kill -TERM "$pid"
    ended "early-$delay-$round" || echo "SIGTERM $delay s after the start (round $round) was not caught" >&2
    early=$((early + 1))
  done
done
echo "early SIGTERM: $early runs; the program was seen to run $((seen_all / (early > 0 ? early : 1))) ms after" \
  "its start on average, $seen_most ms at most (load $(cut -d' ' -f1 /proc/loadavg))"

# What each start does with the signals; SIGHUP ignored at the start stays ignored.
start caught "$work/home-caught" "$work/hold.tour"
if launched caught; then
  for signal in 1 2 15; do signal_set "$pid" SigCgt $signal || { echo "signal $signal is not caught" >&2; failed=1; }; done
  signal_set "$pid" SigIgn 13 || { echo "SIGPIPE is not ignored" >&2; failed=1; }
else
  echo "caught: the application did not launch" >&2
  failed=1
fi
kill -TERM "$pid" 2>/dev/null
ended caught
start nohup "$work/home-nohup" "$work/hold.tour" bash -c 'trap "" HUP; exec "$@"' nohup
if launched nohup; then
  signal_set "$pid" SigIgn 1 || { echo "SIGHUP ignored at the start is no longer ignored" >&2; failed=1; }
  kill -HUP "$pid"
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || { echo "a SIGHUP ended the application started with SIGHUP ignored" >&2; failed=1; }
  grep -q 'signal 1 asked' "$work/nohup.log" && { echo "SIGHUP ignored at the start was noted" >&2; failed=1; }
else
  echo "nohup: the application did not launch" >&2
  failed=1
fi
kill -TERM "$pid" 2>/dev/null
ended nohup

# Signed in, connected and idle: the time from SIGTERM to the exit.
cat >"$work/signed-in.tour" <<'TOUR'
wait "记住密码"
tap #905
advance 0.5
tap " 账号:"
type "zhangxiaoming"
tap " 密码:"
type "123456"
tap 20 187
tap #904
wait "所有班级" 20
wait "never shown" 600
TOUR
for round in 1 2 3; do
  name="idle-$round"
  start "$name" "$work/home-$name" "$work/signed-in.tour"
  connected=""
  for _ in $(seq 300); do
    grep -q 'Login successfully with userId' "$work/$name.log" && { connected=yes; break; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z $connected ]]; then
    echo "$name: the chat did not connect" >&2
    tail -n 20 "$work/$name.log" >&2
    failed=1
    kill -9 "$pid" 2>/dev/null
    pid=""
    continue
  fi
  sleep 1  # idle
  began=$EPOCHREALTIME
  kill -TERM "$pid"
  ended "$name" || continue
  ms=$(( (${ended_at//[!0-9]/} - ${began//[!0-9]/}) / 1000 ))  # microseconds, whatever the locale's point
  echo "end on an idle link, round $round: SIGTERM to exit $ms ms"
  if (( ms >= 1000 * ${CUBBY_TIME_FACTOR:-1} )); then
    echo "$name: the end took $ms ms" >&2
    failed=1
  fi
done

[[ $failed -eq 0 ]] && echo "signal road: every run ended well"
exit $failed
