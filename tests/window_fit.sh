#!/usr/bin/env bash
# Opens the desktop window on a 1920x1080 and a 1366x768 virtual display and checks
# that it fits each at the scale it must choose, and takes a click there; on the
# 1366x768 one with CUBBY_SCALE=1.5, which does not fit: the window comes down to the
# largest scale that does and one line says so; and on a 640x480 one, shorter than
# the phone at a scale of 1: the window comes down below 1 and says so the same way.
# Where nothing was lowered, nothing is said.
# Usage: window_fit.sh BIN_DIR
set -uo pipefail
bin=$1
command -v Xvfb >/dev/null || { echo "Xvfb is missing"; exit 1; }
status=0
# display size : scale expected : scale asked (CUBBY_SCALE) : scale a lowered window names
for case in 1920x1080:1.5:: 1366x768:1.25:: 1366x768:1.26:1.5:1.5 640x480:0.76::1; do
  IFS=: read -r size scale asked said <<<"$case"
  fd=$(mktemp)
  # Xvfb picks a free display number and writes it to the descriptor it is given.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fd" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [[ -s "$fd" ]] && break; sleep 0.05; done
  display=$(head -n 1 "$fd")
  rm -f "$fd"
  if [[ -z "$display" ]]; then
    echo "Xvfb did not start for $size"
    kill "$xvfb" 2>/dev/null
    exit 1
  fi
  echo "display :$display ($size), scale asked ${asked:-none}, expected scale $scale"
  out=$(DISPLAY=":$display" CUBBY_EXPECT_SCALE=$scale CUBBY_SCALE=$asked "$bin/platform_shell_tests" \
    --gtest_filter='ShellTest.DesktopWindowFitsTheDisplay*' 2>&1)
  code=$?
  tail -n 15 <<<"$out"
  # A skipped test (no window could be opened) proves nothing.
  [[ $code -eq 0 ]] && grep -q '^\[  PASSED  \] 1 test' <<<"$out" || status=1
  # A scale lowered is said, in one line; one that was not, in none.
  if [[ -n "$said" ]]; then
    [[ $(grep -c "a scale of $said does not fit" <<<"$out") -eq 1 ]] || { echo "no line says the scale was lowered"; status=1; }
  else
    [[ $(grep -c "does not fit" <<<"$out") -eq 0 ]] || { echo "a line says a scale was lowered"; status=1; }
  fi
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
done
exit $status
