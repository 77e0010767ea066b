#!/usr/bin/env bash
# Configures and builds the project into build/ (Release with debug info).
# Extra arguments go to the configure step, e.g. -DCUBBY_SANITIZE=thread with BUILD_DIR=build-tsan.
#   JOBS=N       parallel compile jobs (default: all cores)
#   TARGETS="…"  build only these targets and what they need (default: everything)
#   BUILD_DIR=D  the build folder (default build/)
# The build is quiet: its whole output goes to BUILD_DIR/build.log; a terminal sees the
# progress on one line, and anything the compiler says (a warning, an error) is printed.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${BUILD_DIR:-$top/build}
launcher=()
# A compiler cache, where one is installed, makes rebuilds in several work trees cheap.
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Objects built with a precompiled header (platform_base's) are cached only with
  # these: the header is made during the build, so it is always newer than ccache likes.
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
fi
if [[ ! -f "$dir/CMakeCache.txt" ]]; then
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
elif [[ $# -gt 0 ]]; then
  cmake "$dir" "$@" >/dev/null
fi

targets=()
for t in ${TARGETS:-}; do targets+=(--target "$t"); done
log="$dir/build.log"

# Ninja's progress lines ("[12/256] Building …") are shown on one line on a terminal and
# otherwise only kept in the log; every other line is the compiler's or the linker's.
show() {
  local line width=${COLUMNS:-100} progress=0
  while IFS= read -r line; do
    if [[ $line =~ ^\[[0-9]+/[0-9]+\]\  ]]; then
      if [[ -t 1 ]]; then
        printf '\r\033[K%s' "${line:0:$((width - 1))}"
        progress=1
      fi
    elif [[ $line == "ninja: no work to do." || $line == --\ * ]]; then
      :  # nothing built, or cmake configuring again: not news
    else
      [[ $progress -eq 1 ]] && printf '\r\033[K'
      progress=0
      printf '%s\n' "$line"
    fi
  done
  [[ $progress -eq 1 ]] && printf '\r\033[K'
  return 0
}

set +e
cmake --build "$dir" -j "${JOBS:-$(nproc)}" "${targets[@]}" 2>&1 | tee "$log" | show
status=${PIPESTATUS[0]}
set -e
if [[ $status -ne 0 ]]; then
  echo "build: FAILED (the whole output: $log)" >&2
  exit "$status"
fi
# Ninja prints each step it ran on one progress line. Its look at its own build files
# (the globbed folders checked, CMake run again) prints such lines too, but builds
# nothing the summary is about.
steps=$(grep -E '^\[[0-9]+/[0-9]+\] ' "$log" | grep -cvE '^\[[0-9]+/[0-9]+\] Re-(checking globbed directories|running CMake)\.\.\.$' || true)
[[ $steps -eq 1 ]] && noun=step || noun=steps
echo "build: ${TARGETS:-all targets} up to date ($steps $noun; log $log)"
