#!/usr/bin/env bash
# Fails when a C++ source of the tree is not laid out as .clang-format says, naming
# each file and line; the formatter is the one scripts/packages.txt pins, so every
# machine judges alike. Usage: format_check.sh SOURCE_DIR [CLANG_FORMAT].
# To mend: clang-format-14 -i FILE (or `git clang-format` for what a change touched).
set -uo pipefail
src=$1
formatter=${2:-clang-format-14}
cd "$src" || exit 2
command -v "$formatter" >/dev/null || { echo "format check: $formatter is not installed"; exit 2; }
if [[ -d .git || -f .git ]] && command -v git >/dev/null; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||')
fi
[[ ${#files[@]} -gt 0 ]] || { echo "format check: no sources found"; exit 2; }
out=$(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 50 "$formatter" --dry-run --Werror 2>&1)
status=$?
if [[ $status -ne 0 ]]; then
  grep -E '^[^ ].*: (error|warning):' <<<"$out" | sed 's/ \[-Wclang-format-violations\]//' | sort -u | head -n 200
  echo "format check: $(grep -cE ': (error|warning):' <<<"$out") places in $(grep -E ': (error|warning):' <<<"$out" | cut -d: -f1 | sort -u | wc -l) files differ from .clang-format"
  exit 1
fi
echo "format check: ${#files[@]} files as .clang-format says"
