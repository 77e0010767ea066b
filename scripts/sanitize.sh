#!/usr/bin/env bash
# Builds the whole tree with a sanitizer in its own build folder and runs the whole
# suite through ctest, as ./test does for the plain build.
#   scripts/sanitize.sh address            AddressSanitizer, LeakSanitizer and UBSan (build-asan)
#   scripts/sanitize.sh thread             ThreadSanitizer (build-tsan)
#   scripts/sanitize.sh thread -R Engine   extra arguments go to ctest
# JOBS sets the build and test parallelism (default: the number of cores).
# Suppressions (scripts/sanitizers/) name third-party libraries only. Ends with one
# line: 'N passed, N failed'.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:-}"
shift || true
jobs="${JOBS:-$(nproc)}"
supp="$root/scripts/sanitizers"

case "$kind" in
  address)
    build="${CUBBY_ASAN_BUILD:-$root/build-asan}"
    flags="address,undefined"
    export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
    ;;
  thread)
    build="${CUBBY_TSAN_BUILD:-$root/build-tsan}"
    flags="thread"
    # The crash tests fork a child that stores and is then killed; a child that starts
    # a thread would otherwise be stopped by ThreadSanitizer before it is killed.
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$supp/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
    ;;
  *)
    echo "usage: $0 address|thread [ctest arguments]" >&2
    exit 2
    ;;
esac

# Newer kernels randomise mappings more than ThreadSanitizer expects; without
# address randomisation it does not abort with "unexpected memory mapping". The
# build runs programs too (image drawing, test discovery), so it runs the same way.
run=()
if [[ "$kind" == thread ]] && command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  run=(setarch "$(uname -m)" -R)
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DCUBBY_SANITIZE="$flags" >/dev/null || { echo "0 passed, 1 failed"; exit 1; }
"${run[@]}" cmake --build "$build" -j "$jobs" || { echo "0 passed, 1 failed"; exit 1; }

# The desktop-window test needs a display; give it a virtual one when there is none.
source "$root/scripts/xvfb.sh"
start_virtual_display
trap stop_virtual_display EXIT

log="$build/ctest.log"
"${run[@]}" ctest --test-dir "$build" -j "$jobs" --timeout 600 --output-on-failure "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
if [[ -n "$summary" ]]; then
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
  total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$summary")
  echo "$kind sanitizer: $((total - failed)) passed, $failed failed"
else
  echo "0 passed, 1 failed"
  status=1
fi
exit "$status"
