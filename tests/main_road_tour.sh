#!/usr/bin/env bash
# Walks the application's main road headless against the stand-in servers: the tour
# waits for the texts each screen must show (sign-in, home with its badges, class
# picker, personal centre and information, log-out, the second parent) and saves a
# screenshot at each step. Usage: main_road_tour.sh BIN_DIR SOURCE_DIR [TOUR_NAME]
# (default main-road; class-circle walks the class feed; homework answers and submits
# a homework; library walks the knowledge library; account the account screens).
set -uo pipefail
bin=$1
src=$2
tour=${3:-main-road}
work=$(mktemp -d "${TMPDIR:-/tmp}/cubby-tour.XXXXXX")
# The teacher outside her classes refuses her first message, so the tour can show
# a refused send and its resend; a parent who sends "好的，明天见" loses her link for
# a few seconds, so the tour can show the network bar come and go.
"$bin/cubby-standin" --port 0 --data "$src/standin/data" --refuse-sends 301:405:1 \
  --cut-link-on "好的，明天见:4" >"$work/out" 2>"$work/err" &
pid=$!
trap 'kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT
# The servers print their addresses one after another, then "ready": an address read
# before that line may not be printed yet (under load the navigation server's came
# late, and the chat connected with no navigation address at all).
ready=""
for _ in $(seq 300); do
  ready=$(awk '$1 == "ready" { print "yes"; exit }' "$work/out")
  [[ -n "$ready" ]] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/err"; exit 1; }
  sleep 0.1
done
[[ -n "$ready" ]] || { echo "the stand-in servers did not start"; exit 1; }
appserver=$(awk '$1 == "appserver" { print $2; exit }' "$work/out")
# The chat connects through the stand-in's navigation server.
navigation=$(awk '$1 == "navigation" { print $2; exit }' "$work/out")
[[ -n "$appserver" && -n "$navigation" ]] || { echo "no stand-in address"; cat "$work/out"; exit 1; }
printf '{"appServerBase": "%s", "naviAddress": "%s"}\n' "${appserver%/pallido/mobile/}" "$navigation" >"$work/cubby.json"
export CUBBY_CONFIG="$work/cubby.json"
"$bin/cubby" --server "${appserver%/pallido/mobile/}" --headless --tour "$src/tours/$tour.tour" \
  --shots "$work/shots" --home "$work/home" >"$work/app.log" 2>&1
status=$?
# CUBBY_TOUR_SHOTS=DIR keeps the screenshots for looking at.
if [[ -n "${CUBBY_TOUR_SHOTS:-}" ]]; then
  mkdir -p "$CUBBY_TOUR_SHOTS" && cp "$work/shots"/*.png "$CUBBY_TOUR_SHOTS"/ 2>/dev/null
fi
if [[ $status -ne 0 ]]; then
  # The whole log: a sanitizer's report carries both stacks, far from the end.
  cat "$work/app.log"
  echo "tour failed with status $status"
  exit 1
fi
count=$(ls "$work/shots"/*.png 2>/dev/null | wc -l)
expected=$(grep -c '^screenshot ' "$src/tours/$tour.tour")
echo "tour passed with $count of $expected screenshots"
[[ $count -eq $expected ]]
