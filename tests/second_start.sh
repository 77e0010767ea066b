#!/usr/bin/env bash
# A second start while the first runs with its window, on a virtual display: the
# first brings its window to the front (its log says so), the second says so on the
# terminal and ends with 0; a headless start is refused with 1, and so is one while
# the first is stopped, after a moment's wait for its answer; callers that send their
# request a byte a second hold nothing: a second start meanwhile is answered, they are
# dropped unanswered, and the first ends well on SIGTERM while they are connected,
# within its bound, and takes its socket with it.
# Usage: second_start.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1
src=$2
command -v Xvfb >/dev/null || { echo "Xvfb is missing"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/cubby-second.XXXXXX")
source "$src/scripts/standins.sh"
first_pid="" xvfb="" slow_pid=""
trap '[[ -n "$first_pid" ]] && kill -CONT "$first_pid" 2>/dev/null && kill "$first_pid" 2>/dev/null; standins_stop;
  [[ -n "$slow_pid" ]] && kill "$slow_pid" 2>/dev/null;
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "second start: $*" >&2
  [[ -f "$work/first.log" ]] && tail -n 20 "$work/first.log" >&2
  exit 1
}

fd=$work/display
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$fd" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [[ -s "$fd" ]] && break; sleep 0.05; done
[[ -s "$fd" ]] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$fd")"
standins_start "$bin" "$src/standin/data" "$work" || fail "the stand-in servers did not start"

home=$work/home
"$bin/cubby" "${cubby_servers[@]}" --home "$home" --log "$work/first.log" >"$work/first.out" 2>&1 &
first_pid=$!
for _ in $(seq 300); do [[ -S "$home/cubby.sock" ]] && break; sleep 0.1; done
[[ -S "$home/cubby.sock" ]] || fail "the first start opened no window to raise"

"$bin/cubby" "${cubby_servers[@]}" --home "$home" >"$work/second.out" 2>&1
status=$?
[[ $status -eq 0 ]] || { cat "$work/second.out" >&2; fail "the second start ended with $status"; }
grep -q "already running for the home $home; its window is brought to the front" "$work/second.out" ||
  { cat "$work/second.out" >&2; fail "the second start did not say so"; }
grep -q "a second start asked for the window; brought to the front" "$work/first.log" ||
  fail "the first did not bring its window to the front"
echo "second start: the first's window brought to the front"

# Eight callers that send their request a byte a second: a second start meanwhile is
# answered at once, and each of them is dropped unanswered.
"$bin/cubby-slow-caller" "$home/cubby.sock" 8 >"$work/slow.out" 2>&1 &
slow_pid=$!
"$bin/cubby" "${cubby_servers[@]}" --home "$home" >"$work/beside-slow.out" 2>&1
status=$?
[[ $status -eq 0 ]] || { cat "$work/beside-slow.out" >&2; fail "a second start beside slow callers ended with $status"; }
wait "$slow_pid"
slow_pid=""
grep -q "8 callers: 8 dropped unanswered, 0 answered" "$work/slow.out" ||
  { cat "$work/slow.out" >&2; fail "the slow callers were not all dropped unanswered"; }
echo "second start: answered beside slow callers, which were dropped"

# The window is its menu entry's: docks join windows to entries by the window's class.
entry=$src/resources/desktop/org.cubby.Cubby.desktop
wanted_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
wanted_title=$(sed -n 's/^Name=//p' "$entry")
"$bin/cubby-close-window" --show "$first_pid" >"$work/window" || fail "no window of the first start to look at"
class=$(sed -n 's/^class //p' "$work/window")
instance=$(sed -n 's/^instance //p' "$work/window")
title=$(sed -n 's/^title //p' "$work/window")
[[ -n $wanted_class && $class == "$wanted_class" && $instance == "$wanted_class" ]] ||
  fail "the window's class is '$class' (instance '$instance'), its entry's StartupWMClass '$wanted_class'"
[[ $title == "$wanted_title" ]] || fail "the window's title is '$title', its entry's name '$wanted_title'"
echo "second start: the window's class $class and title $title are its entry's"

# A headless start (a tour) is not what a window's raise stands for: it is refused.
"$bin/cubby" "${cubby_servers[@]}" --home "$home" --headless >"$work/headless.out" 2>&1
status=$?
[[ $status -eq 1 ]] && grep -q "already running for the home $home\$" "$work/headless.out" ||
  { cat "$work/headless.out" >&2; fail "a headless start while the first runs ended with $status"; }

kill -STOP "$first_pid"
"$bin/cubby" "${cubby_servers[@]}" --home "$home" >"$work/third.out" 2>&1
status=$?
kill -CONT "$first_pid"
[[ $status -eq 1 ]] && grep -q "already running for the home $home\$" "$work/third.out" ||
  { cat "$work/third.out" >&2; fail "a start while the first is stopped ended with $status"; }

# The end asked for while eight slow callers are connected is not held by them.
"$bin/cubby-slow-caller" "$home/cubby.sock" 8 >"$work/slow.out" 2>&1 &
slow_pid=$!
for _ in $(seq 100); do grep -q "8 callers connected" "$work/slow.out" && break; sleep 0.05; done
grep -q "8 callers connected" "$work/slow.out" || fail "the slow callers did not connect"
began=$(date +%s%N)
kill -TERM "$first_pid"
wait "$first_pid"
status=$?
ended_ms=$((($(date +%s%N) - began) / 1000000))
first_pid=""
[[ $status -eq 0 ]] || fail "the first ended with $status"
((ended_ms <= 10000 * ${CUBBY_TIME_FACTOR:-1})) || fail "the first took ${ended_ms} ms to end beside slow callers"
wait "$slow_pid"
slow_pid=""
[[ ! -e "$home/cubby.sock" ]] || fail "the first left its socket"
echo "second start: every start ended well"
