#!/usr/bin/env bash
# The Debian packages CPack makes of the two components: names, version, dependencies, the files each holds
# (no file in both, nothing of the tests), and the copyright file with the licence's SPDX identifier.
# Usage: debian_packages.sh CPACK BUILD_DIR VERSION FFMPEG_LINK FFMPEG_DEPENDS (each ON or OFF: bin/ffmpeg is
# installed; the helper package depends on Debian's ffmpeg)
set -euo pipefail
cpack="$1"
build="$2"
version="$3"
ffmpeg_link="$4"
ffmpeg_depends="$5"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack"
}
helper="$work/brawhelper_${version}_amd64.deb"
standin="$work/brawhelper-standin_${version}_amd64.deb"
[ -f "$helper" ] && [ -f "$standin" ] || fail "packages: $(ls "$work")"

field() { dpkg-deb -f "$1" "$2"; }
files() { dpkg-deb -c "$1" | grep -v '^d' | awk '{print $6}' | sort; }
[ "$(field "$helper" Version)" = "$version" ] && [ "$(field "$standin" Version)" = "$version" ] || fail "version"
field "$helper" Depends | grep -q 'libqt6core6' || fail "helper: no library dependencies: $(field "$helper" Depends)"
field "$standin" Depends | grep -q "brawhelper (= $version)" || fail "standin: $(field "$standin" Depends)"
field "$standin" Depends | grep -q 'libzstd1' || fail "standin: no library dependencies"

files "$helper" >"$work/helper.files"
files "$standin" >"$work/standin.files"
for f in ./opt/brawhelper/bin/brawhelper ./opt/brawhelper/lib/libbrawcf.so \
  ./opt/brawhelper/lib/cmake/brawhelper/brawhelperConfig.cmake ./usr/share/doc/brawhelper/copyright; do
  grep -qx -- "$f" "$work/helper.files" || fail "helper lacks $f"
done
for f in ./opt/brawhelper/bin/brawclip ./usr/share/doc/brawhelper-standin/copyright \
  ./opt/brawhelper/runtime/mac-braw-sdk/Mac/Libraries/BlackmagicRawAPI.framework/BlackmagicRawAPI; do
  grep -qx -- "$f" "$work/standin.files" || fail "standin lacks $f"
done
ffmpeg_listed=OFF
grep -qx './opt/brawhelper/bin/ffmpeg' "$work/helper.files" && ffmpeg_listed=ON
[ "$ffmpeg_listed" = "$ffmpeg_link" ] || fail "bin/ffmpeg packaged: $ffmpeg_listed, asked: $ffmpeg_link"
ffmpeg_depended=OFF
field "$helper" Depends | grep -qE '(^|, )ffmpeg(,|$)' && ffmpeg_depended=ON
[ "$ffmpeg_depended" = "$ffmpeg_depends" ] || fail "helper depends on ffmpeg: $ffmpeg_depended, asked: $ffmpeg_depends"
both="$(comm -12 "$work/helper.files" "$work/standin.files")"
[ -z "$both" ] || fail "in both packages: $both"
! grep -E 'test|bench' "$work/helper.files" "$work/standin.files" || fail "tests or benchmarks packaged"

for package in "$helper" "$standin"; do
  name="$(field "$package" Package)"
  copyright="$(dpkg-deb --fsys-tarfile "$package" | tar -xO "./usr/share/doc/$name/copyright")"
  grep -qx 'License: Apache-2.0' <<<"$copyright" || fail "$name: copyright names no Apache-2.0 licence"
done
echo "packages hold what they should"
