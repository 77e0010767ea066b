#!/usr/bin/env bash
# The installed program, from CPack's Debian package, in four parts that ctest runs
# one after the other's first (the package is made once):
#   make     packs the build into a .deb in BUILD_DIR/installed; each other part
#            unpacks it into a folder of its own, outside both trees.
#   package  the package holds both programs, every resource the build made, the
#            stand-in's sample data and media, the desktop entry, the AppStream
#            metainfo, the icon in every size, a manual page for each program, the
#            changelog and the copyright file; unpacked, the entry and the metainfo
#            pass their validators, both programs answer --help and --version, the
#            programs are hardened (readelf), and the main road's tour walks from the
#            unpacked tree, run from an empty folder with an environment that names
#            neither the source nor the build folder: the programs say they read
#            their resources and sample data from the unpacked tree, and nothing they
#            say names the source or build folder.
#   lintian  Debian's checker finds no error in the package.
#   world    the program started as its menu entry starts it, on a fresh home with no
#            server configured: it runs the sample world it ships, she signs in as a
#            sample parent and chats with a teacher who answers; a second start finds
#            what she sent; after a kill -9 of the program no stand-in is left.
# Usage: installed.sh BUILD_DIR SOURCE_DIR make|package|lintian|world
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
mode=${3:-package}
# A bare environment: no CUBBY_* variable, no folder of the trees (the sanitizers'
# own settings pass, as their runtime reads them).
if [[ -z "${CUBBY_INSTALLED_BARE:-}" ]]; then
  keep=()
  for name in ASAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS UBSAN_OPTIONS TMPDIR; do
    [[ -n "${!name:-}" ]] && keep+=("$name=${!name}")
  done
  exec env -i CUBBY_INSTALLED_BARE=1 PATH=/usr/bin:/bin:/usr/sbin:/sbin LANG=C.UTF-8 "${keep[@]}" \
    bash "${BASH_SOURCE[0]}" "$build" "$src" "$mode"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/cubby-installed.XXXXXX")
export HOME=$work/nobody
mkdir -p "$HOME" "$work/empty"
source "$src/scripts/standins.sh"
app_pid=""
trap '[[ -n "$app_pid" ]] && kill -9 "$app_pid" 2>/dev/null; standins_stop; rm -rf "$work"' EXIT
fail() {
  echo "installed: $*" >&2
  exit 1
}
made=$build/installed

if [[ $mode == make ]]; then
  rm -rf "$made"
  mkdir -p "$made"
  began=$SECONDS
  (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$made/pkg") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack made no package"; }
  deb=$(find "$made/pkg" -maxdepth 1 -name '*.deb' | head -n 1)
  [[ -n "$deb" ]] || fail "no .deb in $made/pkg"
  echo "installed: the package is made in $((SECONDS - began)) s (load $(cut -d' ' -f1 /proc/loadavg))"
  exit 0
fi
deb=$(find "$made/pkg" -maxdepth 1 -name '*.deb' 2>/dev/null | head -n 1)
[[ -n "$deb" ]] || fail "no package made (the install.make_package case makes it)"
dpkg-deb -x "$deb" "$work/root" || fail "the package cannot be unpacked"
root=$work/root/usr

case $mode in
lintian)
  # Errors fail; warnings and notes are shown.
  lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1
  cat "$work/lintian.log"
  if grep -q '^E: ' "$work/lintian.log"; then fail "lintian found errors in the package"; fi
  echo "installed: lintian finds no error in the package"
  exit 0
  ;;
world)
  source "$src/tests/installed_world.sh"
  exit 0
  ;;
esac

# --- the package --------------------------------------------------------------
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./||' | sort >"$work/contents"
{
  echo usr/bin/cubby
  echo usr/bin/cubby-app
  echo usr/bin/cubby-standin
  echo usr/share/applications/org.cubby.Cubby.desktop
  echo usr/share/metainfo/org.cubby.Cubby.metainfo.xml
  echo usr/share/man/man1/cubby.1.gz
  echo usr/share/man/man1/cubby-app.1.gz
  echo usr/share/man/man1/cubby-standin.1.gz
  echo usr/share/doc/cubby/changelog.gz
  echo usr/share/doc/cubby/copyright
  echo usr/share/lintian/overrides/cubby
  (cd "$build/resources" && find . -type f ! -path ./images/names.txt) | sed 's|^\./|usr/share/cubby/|'
  (cd "$build/icons" && find . -type f) | sed 's|^\./|usr/share/icons/|'
  (cd "$src/standin/data" && find . -type f) | sed 's|^\./|usr/share/cubby-standin/data/|'
} | sort >"$work/wanted"
missing=$(comm -23 "$work/wanted" "$work/contents")
[[ -z "$missing" ]] || fail "the package lacks:"$'\n'"$missing"
for size in 16 22 24 32 48 64 128 256 512; do
  grep -qx "usr/share/icons/hicolor/${size}x${size}/apps/cubby.png" "$work/contents" || fail "no ${size}px icon"
done
echo "installed: the package holds $(wc -l <"$work/contents") entries, every one wanted"

desktop-file-validate "$root/share/applications/org.cubby.Cubby.desktop" || fail "the desktop entry is refused"
appstreamcli validate --no-net "$root/share/metainfo/org.cubby.Cubby.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "the metainfo is refused"; }

# --- the unpacked programs, from an empty folder ------------------------------
cd "$work/empty" || fail "no empty folder"
"$root/bin/cubby" --help >"$work/help" || fail "cubby --help ended with $?"
for option in --server --navi --home --scale --log --headless --tour --shots --help --version; do
  grep -q -- "\[$option" "$work/help" || fail "cubby --help leaves out $option"
done
version=$("$root/bin/cubby" --version) || fail "cubby --version ended with $?"
[[ "$version" =~ ^cubby\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "cubby --version said: $version"
"$root/bin/cubby-standin" --help >"$work/standin-help" || fail "cubby-standin --help ended with $?"
# Every knob of the stand-in's table, read from the table itself.
knobs=$(grep -o '^        {"--[a-z-]*"' "$src/standin/StandinOptions.cpp" | grep -o -- '--[a-z-]*')
[[ -n "$knobs" ]] || fail "no knob read from the stand-in's table"
for knob in $knobs; do
  grep -q -- "\[$knob" "$work/standin-help" || fail "cubby-standin --help leaves out $knob"
done

# Hardened as Debian builds (dpkg-buildflags): the application and the stand-in have
# the stack protector, fortified calls and immediate binding (BIND_NOW) with read-only
# relocations, as position-independent executables. The command `cubby` links nothing
# (no C library, no loader: it blocks the end signals in its first instructions), so it
# has no library call to protect or fortify; it is a static PIE bound at once.
hardened() {
  local program=$1
  readelf -hW "$program" | grep -q 'Type: *DYN' || fail "$program is not position-independent"
  readelf -lW "$program" | grep -q GNU_RELRO || fail "$program has no read-only relocations"
  readelf -dW "$program" | grep -qE 'BIND_NOW|FLAGS_1.*NOW' || fail "$program is not bound at once (BIND_NOW)"
}
# A sanitizer build, or one made with CUBBY_HARDENED off, is not hardened: its
# programs are not held to it (the launcher is hardened by its own flags in every build).
hardened_programs=(cubby-app cubby-standin)
if grep -qE '^(CUBBY_SANITIZE:[A-Z]+=.+|CUBBY_HARDENED:BOOL=(OFF|NO|FALSE|0))$' "$build/CMakeCache.txt"; then
  echo "installed: cubby-app and cubby-standin not checked for hardening: this build is not hardened"
  hardened_programs=()
fi
for program in "${hardened_programs[@]}"; do
  hardened "$root/bin/$program"
  readelf --dyn-syms -W "$root/bin/$program" >"$work/symbols"
  grep -q ' __stack_chk_fail' "$work/symbols" || fail "$program has no stack protector"
  fortified=$(grep -cE ' __[a-z_]+_chk(@|$)' "$work/symbols")
  [[ $fortified -ge 1 ]] || fail "$program calls no fortified function"
  echo "installed: $program hardened ($fortified fortified calls and the stack protector, BIND_NOW, PIE)"
done
hardened "$root/bin/cubby"
readelf -lW "$root/bin/cubby" | grep -q INTERP && fail "cubby asks for a loader"
readelf -dW "$root/bin/cubby" | grep -q NEEDED && fail "cubby links a library"
echo "installed: cubby is a static PIE bound at once, with no loader and no library"

tour=$work/main-road.tour
cp "$src/tours/main-road.tour" "$tour"
# shellcheck disable=SC2046  # the knobs are words on the tour's "# stand-in:" line
standins_start "$root/bin" "" "$work" $(tour_knobs "$tour") || fail "the stand-in servers did not start"
grep -qF "sample data from $root/share/cubby-standin/data" "$work/standin.err" ||
  { cat "$work/standin.err" >&2; fail "the stand-in reads no installed sample data"; }
grep -qF "media from $root/share/cubby-standin" "$work/standin.err" ||
  { cat "$work/standin.err" >&2; fail "the stand-in serves no installed media"; }
tour_walk "$root/bin" "$tour" "$work/shots" "$work/home" "$work/app.log" || { cat "$work/app.log" >&2; fail "the tour failed"; }
grep -qF "shell: resources from $root/share/cubby" "$work/app.log" ||
  { grep 'resources' "$work/app.log" >&2; fail "the application reads no installed resources"; }
for tree in "$src" "$build"; do
  if grep -qF "$tree/" "$work/app.log" "$work/standin.err"; then
    grep -F "$tree/" "$work/app.log" "$work/standin.err" | head -n 5 >&2
    fail "the installed programs name $tree"
  fi
done
echo "installed: the main road walked from the unpacked package"
