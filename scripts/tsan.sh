#!/usr/bin/env bash
# Builds the message store's, the messaging engine's and the messaging stand-in's tests
# with ThreadSanitizer in a separate build folder (build-tsan) and runs them.
#   scripts/tsan.sh                  build and run everything
#   GTEST_FILTER='KwSocket*' scripts/tsan.sh   run a subset
# CUBBY_TSAN_BUILD overrides the build folder, JOBS the build parallelism.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source_dir="${CUBBY_TSAN_SOURCE:-$root}"
build="${CUBBY_TSAN_BUILD:-$root/build-tsan}"
targets=(messaging_store_tests messaging_engine_tests standin_messaging_tests)

cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCUBBY_SANITIZE=thread >/dev/null
cmake --build "$build" -j"${JOBS:-3}" --target "${targets[@]}"

TMPDIR_TSAN="$(mktemp -d)"
export TMPDIR_TSAN
trap 'rm -rf "$TMPDIR_TSAN"' EXIT
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# Newer kernels randomise mappings more than this ThreadSanitizer expects; running
# without address randomisation avoids its "unexpected memory mapping" abort.
run=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  run=(setarch "$(uname -m)" -R)
fi

# Each test runs in its own process, as ctest runs them, so that one test's
# process-wide state never leaks into the next. A race aborts its test and fails
# the run (halt_on_error).
status=0
for target in "${targets[@]}"; do
  binary="$build/bin/$target"
  tests=$("${run[@]}" "$binary" --gtest_list_tests ${GTEST_FILTER:+--gtest_filter="$GTEST_FILTER"} |
          awk '/^[^ ]/ {suite=$1} /^  / {print suite $1}')
  count=$(printf '%s\n' "$tests" | grep -c . || true)
  echo "== $target: $count tests under ThreadSanitizer"
  failed=$(printf '%s\n' "$tests" | grep . |
    xargs -P "${JOBS:-3}" -I{} sh -c \
      'log="$TMPDIR_TSAN/$(printf %s "$0" | tr / _).log"; "$@" --gtest_filter="$0" >"$log" 2>&1 || echo "$0"' \
      {} "${run[@]}" "$binary" || true)
  if [ -n "$failed" ]; then
    status=1
    for name in $failed; do
      echo "-- FAILED: $name"
      grep -E "WARNING: ThreadSanitizer|SUMMARY|Failure|FAILED" -A12 \
        "$TMPDIR_TSAN/$(printf %s "$name" | tr / _).log" | head -60 || true
    done
  fi
done
[ $status -eq 0 ] && echo "ThreadSanitizer: all tests passed, no races reported"
exit $status
