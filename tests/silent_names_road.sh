#!/usr/bin/env bash
# The application server named by a host whose name server never answers (run inside
# silent_names.sh): she signs in, the sign-in's look-up waits, and the application is
# ended 1 s after its start (or as soon as the look-up has begun, if later). It exits
# with status 0 within the end's bound (10 s), its log names the look-up the end did not
# wait for, and a new start on the same home right after is not refused.
# Usage: silent_names_road.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1
src=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/cubby-silent-road.XXXXXX")
source "$src/scripts/standins.sh"
pid=""
trap '[[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null; standins_stop; rm -rf "$work"' EXIT
standins_start "$bin" "$src/standin/data" "$work" || exit 1
servers=(--server "${server/127.0.0.1/silent.test}" --navi "$navigation")
home="$work/home"
failed=0

cat >"$work/sign-in.tour" <<'TOUR'
wait "记住密码"
tap #905
advance 0.5
tap " 账号:"
type "zhangxiaoming"
tap " 密码:"
type "123456"
tap 20 187
tap #904
wait "never shown" 600
TOUR
questions() { wc -l <"$SILENT_NAMES_QUERIES"; }
asked=$(questions)
began=$(date +%s%N)
"$bin/cubby" "${servers[@]}" --headless --tour "$work/sign-in.tour" --shots "$work/shots" --home "$home" \
  >"$work/first.log" 2>&1 &
pid=$!
sleep 1
for _ in $(seq 100); do
  (( $(questions) > asked )) && break
  sleep 0.1
done
(( $(questions) > asked )) || { echo "the sign-in never looked its server up" >&2; failed=1; }
signalled=$(date +%s%N)
kill -TERM "$pid"
wait "$pid"
status=$?
pid=""
ms=$(( ($(date +%s%N) - signalled) / 1000000 ))
echo "ended $(( (signalled - began) / 1000000 )) ms after the start: SIGTERM to exit $ms ms, status $status"
if [[ $status -ne 0 ]] || (( ms >= 10000 )) || grep -qE 'Sanitizer|runtime error' "$work/first.log"; then
  echo "the end with a look-up under way: status $status after $ms ms" >&2
  tail -n 30 "$work/first.log" >&2
  failed=1
fi
# What the end said of its steps that waited.
grep -E 'did not wait|did not end|did not stop' "$work/first.log"
if ! grep -q "did not wait for the name look-up of ${server/127.0.0.1/silent.test}" "$work/first.log"; then
  echo "the log does not name the look-up the end left:" >&2
  tail -n 30 "$work/first.log" >&2
  failed=1
fi

# A new start on the same home is not refused.
printf '%s\n' 'wait "never shown" 600' >"$work/hold.tour"
"$bin/cubby" "${servers[@]}" --headless --tour "$work/hold.tour" --shots "$work/shots-again" --home "$home" \
  >"$work/again.log" 2>&1 &
pid=$!
sleep 1
if ! kill -0 "$pid" 2>/dev/null || grep -q "already running" "$work/again.log"; then
  echo "the start after the end was refused:" >&2
  cat "$work/again.log" >&2
  failed=1
fi
kill -TERM "$pid" 2>/dev/null
wait "$pid"
status=$?
pid=""
[[ $status -eq 0 ]] || { echo "the second start ended with status $status" >&2; failed=1; }

[[ $failed -eq 0 ]] && echo "silent names road: the end waited for no look-up"
exit $failed
