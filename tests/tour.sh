#!/usr/bin/env bash
# Walks one tour headless against freshly started stand-in servers, with the knobs the
# tour's "# stand-in:" line asks for. Usage: tour.sh BIN_DIR SOURCE_DIR TOUR_NAME.
# CUBBY_TOUR_SHOTS=DIR keeps the screenshots for looking at.
set -uo pipefail
bin=$1
src=$2
tour="$src/tours/$3.tour"
work=$(mktemp -d "${TMPDIR:-/tmp}/cubby-tour.XXXXXX")
source "$src/scripts/standins.sh"
trap 'standins_stop; rm -rf "$work"' EXIT
# shellcheck disable=SC2046  # the knobs are words on the tour's "# stand-in:" line
standins_start "$bin" "$src/standin/data" "$work" $(tour_knobs "$tour") || exit 1
tour_walk "$bin" "$tour" "$work/shots" "$work/home" "$work/app.log"
status=$?
if [[ -n "${CUBBY_TOUR_SHOTS:-}" ]]; then
  mkdir -p "$CUBBY_TOUR_SHOTS" && cp "$work/shots"/*.png "$CUBBY_TOUR_SHOTS"/ 2>/dev/null
fi
# The whole log when it fails: a sanitizer report carries both stacks, far from the end.
[[ $status -eq 0 ]] || cat "$work/app.log"
exit $status
