#!/usr/bin/env bash
# Starts the application by hand as the README says: `./run --serve` starts the
# stand-in servers and prints the command line that opens the application against
# them; that line alone (no configuration file), with a tour added, signs in and
# reaches a chat whose teacher answers (tests/by-hand.tour).
# Usage: by_hand.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
src=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/cubby-by-hand.XXXXXX")
serve=""
stop() {
  if [[ -n "$serve" ]]; then
    # ./run stops its servers on the way out.
    kill -TERM "$serve" 2>/dev/null
    wait "$serve" 2>/dev/null
  fi
  rm -rf "$work"
}
trap stop EXIT
unset CUBBY_CONFIG

BUILD_DIR=$build RUN_LOG="$work/run.log" "$src/run" --serve --no-build >"$work/serve.out" 2>&1 &
serve=$!
for _ in $(seq 300); do
  grep -q '^serving until Ctrl-C' "$work/serve.out" && break
  kill -0 "$serve" 2>/dev/null || break
  sleep 0.1
done
cat "$work/serve.out"
grep -q '^serving until Ctrl-C' "$work/serve.out" || { echo "./run --serve did not come to serving"; exit 1; }

# The line after the one that announces it, as printed (its words shell-quoted).
line=$(awk 'found { print; exit } /started by hand:$/ { found = 1 }' "$work/serve.out")
eval "command=($line)"
[[ ${#command[@]} -gt 0 && -x "${command[0]}" ]] || { echo "no command line to start the application: $line"; exit 1; }
# Every server the application talks to is named on it.
for name in appserver navigation; do
  address=$(awk -v n="$name" '$1 == n { print $2; exit }' "$work/serve.out")
  address=${address%/pallido/mobile/}
  [[ -n "$address" && " ${command[*]} " == *" $address "* ]] || { echo "the command line lacks the $name $address"; exit 1; }
done

"${command[@]}" --headless --tour "$src/tests/by-hand.tour" --shots "$work/shots" --home "$work/home" >"$work/app.log" 2>&1
status=$?
[[ $status -eq 0 ]] || { cat "$work/app.log"; echo "the tour failed with status $status"; exit 1; }
echo "the application started by hand reached an answered chat"
