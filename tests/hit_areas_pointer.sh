#!/usr/bin/env bash
# The hit areas' road (HitAreasRoadTest) on displays of a laptop's and a full HD
# screen's size, each a virtual display of its own, where the display's own pointer
# clicks each control (XTest) wherever its window lies on the screen, as a person's
# mouse does: in the windows opened at the scales the screen holds, and in a window
# as large as the screen.
# Usage: hit_areas_pointer.sh BIN_DIR
set -uo pipefail
bin=$1
command -v Xvfb >/dev/null || { echo "Xvfb is missing"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/cubby-pointer.XXXXXX")
xvfb=""
trap '[[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for screen in 1366x768 1920x1080; do
  fd=$work/display-$screen
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$fd" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [[ -s "$fd" ]] && break; sleep 0.05; done
  [[ -s "$fd" ]] || { echo "Xvfb did not start"; exit 1; }
  DISPLAY=":$(head -n 1 "$fd")" CUBBY_TEST_POINTER=xtest \
    "$bin/integration_tests" --gtest_filter='HitAreasRoadTest.*' >"$work/run.log" 2>&1
  status=$?
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=""
  if [[ $status -ne 0 ]] || ! grep -q "clicks of the display's pointer" "$work/run.log"; then
    grep -a -v '^[0-9]\{4\}-' "$work/run.log" | tail -n 60
    echo "hit areas on a $screen screen: failed"
    exit 1
  fi
  echo "hit areas on a $screen screen: $(grep -o '[0-9]* clicks of the display.s pointer' "$work/run.log")"
done
