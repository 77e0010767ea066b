#!/usr/bin/env bash
# The installed program. CPack's Debian package holds both programs, every resource
# the build made, the stand-in's sample data and media, the desktop entry, the
# AppStream metainfo and the icon in every size; unpacked, the entry and the metainfo
# pass their validators, both programs answer --help and --version, and the main
# road's tour walks from the unpacked tree, run from an empty folder with an
# environment that names neither the source nor the build folder: the programs say
# they read their resources and sample data from the unpacked tree, and nothing they
# say names the source or build folder.
# Usage: installed.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
# A bare environment: no CUBBY_* variable, no folder of the trees (the sanitizers'
# own settings pass, as their runtime reads them).
if [[ -z "${CUBBY_INSTALLED_BARE:-}" ]]; then
  keep=()
  for name in ASAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS UBSAN_OPTIONS TMPDIR; do
    [[ -n "${!name:-}" ]] && keep+=("$name=${!name}")
  done
  exec env -i CUBBY_INSTALLED_BARE=1 PATH=/usr/bin:/bin:/usr/sbin:/sbin LANG=C.UTF-8 "${keep[@]}" \
    bash "${BASH_SOURCE[0]}" "$build" "$src"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/cubby-installed.XXXXXX")
export HOME=$work/nobody
mkdir -p "$HOME" "$work/empty"
source "$src/scripts/standins.sh"
trap 'standins_stop; rm -rf "$work"' EXIT
fail() {
  echo "installed: $*" >&2
  exit 1
}

# --- the package --------------------------------------------------------------
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack made no package"; }
deb=$(find "$work/pkg" -maxdepth 1 -name '*.deb' | head -n 1)
[[ -n "$deb" ]] || fail "no .deb in $work/pkg"
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./||' | sort >"$work/contents"
{
  echo usr/bin/cubby
  echo usr/bin/cubby-app
  echo usr/bin/cubby-standin
  echo usr/share/applications/org.cubby.Cubby.desktop
  echo usr/share/metainfo/org.cubby.Cubby.metainfo.xml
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

dpkg-deb -x "$deb" "$work/root"
root=$work/root/usr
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
