#!/usr/bin/env bash
# The input method's road (InputMethodRoadTest): the application in a desktop window on
# a virtual display of the road's own, typed into through the display's keyboard with a
# real input method: a session bus of the road's own, IBus on it and its pinyin engine,
# with a home of their own (so a fresh dictionary and settings each run); the input
# method is restarted (`ibus restart`) under the running application once.
# Usage: input_method_road.sh BIN_DIR
set -uo pipefail
bin=$1
for tool in Xvfb dbus-daemon ibus-daemon ibus; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/cubby-ime.XXXXXX")
xvfb="" bus="" daemon=""
# The daemon runs in a process group of its own with what it starts (the engine, its
# helpers): the whole group ends, and is gone before its home is removed.
cleanup() {
  [[ -n "$daemon" ]] && kill -- -"$daemon" 2>/dev/null
  for pid in $bus $xvfb; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  for _ in $(seq 100); do
    [[ -n "$daemon" ]] && pgrep -g "$daemon" >/dev/null || break
    sleep 0.05
  done
  rm -rf "$work"
}
trap cleanup EXIT

# waitfor TEST: up to ten seconds for TEST to hold.
waitfor() {
  for _ in $(seq 200); do eval "$1" && return 0; sleep 0.05; done
  return 1
}

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
waitfor '[[ -s $work/display ]]' || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_CACHE_HOME=$work/home/cache
export XDG_DATA_HOME=$work/home/data XDG_RUNTIME_DIR=$work/run GSETTINGS_BACKEND=memory
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset IBUS_ADDRESS XMODIFIERS GTK_IM_MODULE QT_IM_MODULE SDL_IM_MODULE

dbus-daemon --session --nofork --print-address=3 3>"$work/bus" 2>/dev/null &
bus=$!
waitfor '[[ -s $work/bus ]]' || { echo "the session bus did not start"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")

# The daemon, a child of this script, writes where it listens for the display.
setsid ibus-daemon --panel=disable --emoji-extension=disable --xim=false >"$work/ibus.log" 2>&1 &
daemon=$!
waitfor 'grep -qs "^IBUS_ADDRESS=" "$XDG_CONFIG_HOME"/ibus/bus/*' || { echo "IBus did not start"; cat "$work/ibus.log"; exit 1; }
address=$(grep -h "^IBUS_ADDRESS=" "$XDG_CONFIG_HOME"/ibus/bus/* | head -n 1)
# The pinyin engine for every input context.
waitfor 'IBUS_ADDRESS=${address#IBUS_ADDRESS=} ibus engine libpinyin 2>/dev/null;
  [[ $(IBUS_ADDRESS=${address#IBUS_ADDRESS=} ibus engine 2>/dev/null) == libpinyin ]]' ||
  { echo "the pinyin engine did not start"; cat "$work/ibus.log"; exit 1; }

CUBBY_TEST_INPUT_METHOD=ibus CUBBY_TEST_IBUS_DAEMON_PID=$daemon \
  "$bin/integration_tests" --gtest_filter='InputMethodRoadTest.*' >"$work/run.log" 2>&1
status=$?
if [[ $status -ne 0 ]] || ! grep -q "\[  PASSED  \] 3 tests" "$work/run.log"; then
  grep -a -v '^[0-9]\{4\}-' "$work/run.log" | tail -n 60
  echo "input method road: failed"
  exit 1
fi
echo "input method road: what she typed is what the fields hold"
