#!/usr/bin/env bash
# Builds one fuzz target as the README says, with the packaged clang, in a build folder
# of its own, and runs it over its corpus for a few inputs: the fuzz build must keep
# compiling with the compiler the project installs. The compiler cache, where there is
# one, makes a second run cheap.
#   builds_with_clang.sh SOURCE_DIR BUILD_DIR CLANG++
set -euo pipefail
src=$1 dir=$2 cxx=$3
cc=${cxx/clang++/clang}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
fi
log=$dir.log
if ! { CC=$cc CXX=$cxx cmake -S "$src" -B "$dir" -G Ninja -DCUBBY_FUZZ=ON "${launcher[@]}" &&
       cmake --build "$dir" --target json_parse_fuzz; } >"$log" 2>&1; then
  tail -n 40 "$log"
  echo "the fuzz build failed (whole output in $log)"
  exit 1
fi
# New inputs go to a folder of the build's, never into the source tree's corpus.
mkdir -p "$dir/new-corpus"
"$dir/bin/json_parse_fuzz" -runs=100 "$dir/new-corpus" "$src/fuzz/corpus/json_parse_fuzz" 2>&1 | tail -n 1
