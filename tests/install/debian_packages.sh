#!/usr/bin/env bash
# The Debian packages CPack makes of the two components: names, version, dependencies, the files each holds
# (no file in both, nothing of the tests), the copyright file with its notice and the licence's SPDX
# identifier, the changelog, manual pages that follow the programs' --help, binaries stripped with their debug
# information in the -dbgsym packages, and links in /usr/bin through which the programs find their tree.
# Usage: debian_packages.sh CPACK BUILD_DIR VERSION FFMPEG_LINK FFMPEG_DEPENDS (each ON or OFF: bin/ffmpeg is
# installed; the helper package depends on Debian's ffmpeg)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=packages.sh
source "$here/packages.sh"
cpack="$1"
build="$2"
version="$3"
ffmpeg_link="$4"
ffmpeg_depends="$5"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

make_packages "$cpack" "$build" "$work/out"
helper="$work/out/brawhelper_${version}_amd64.deb"
standin="$work/out/brawhelper-standin_${version}_amd64.deb"
[ -f "$helper" ] && [ -f "$standin" ] || fail "packages: $(ls "$work/out")"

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
  grep -qE '^Copyright: [0-9]{4}' <<<"$copyright" || fail "$name: copyright has no notice"
  changelog="$(dpkg-deb --fsys-tarfile "$package" | tar -xO "./usr/share/doc/$name/changelog.gz" | gzip -dc)" ||
    fail "$name: no changelog"
  [ "$(head -n 1 <<<"$changelog")" = "brawhelper ($version) unstable; urgency=medium" ] ||
    fail "$name: changelog begins '$(head -n 1 <<<"$changelog")'"
  dpkg-deb -x "$package" "$work/root"
done

# Every ELF file stripped, its debug information in the -dbgsym package under its build ID.
for name in brawhelper brawhelper-standin; do
  debug="$work/out/${name}-dbgsym_${version}_amd64.deb"
  [ -f "$debug" ] || fail "no ${name}-dbgsym package"
  field "$debug" Depends | grep -qx "$name (= $version)" || fail "${name}-dbgsym: $(field "$debug" Depends)"
  dpkg-deb -x "$debug" "$work/debug"
done
elves=0
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
  elves=$((elves + 1))
  sections="$(readelf -SW "$file")"
  ! grep -qE ' \.(symtab|debug_[a-z]+) ' <<<"$sections" || fail "${file#"$work/root"} is not stripped"
  id="$(readelf -n "$file" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')"
  symbols="$work/debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
  [ -n "$id" ] && [ -f "$symbols" ] || fail "${file#"$work/root"}: no debug information for build ID '$id'"
  # Read whole before it is searched: grep -q leaves at the first match, and a readelf still writing would end
  # by SIGPIPE, which pipefail reports as a failure of the pipeline.
  debug_sections="$(readelf -SW "$symbols" 2>/dev/null)"
  grep -q ' \.debug_info ' <<<"$debug_sections" || fail "$symbols holds no debug information"
done < <(find "$work/root" -type f -print0)
[ "$elves" -eq 4 ] || fail "$elves ELF files packaged, expected brawhelper, brawclip and two libraries"

# Manual pages that render cleanly and name every option the packaged program's --help names.
export PATH="$work/path:$PATH"
mkdir "$work/path"
for program in brawhelper brawclip; do
  link="$work/root/usr/bin/$program"
  [ "$(readlink "$link")" = "/opt/brawhelper/bin/$program" ] || fail "/usr/bin/$program links to '$(readlink "$link")'"
  ln -s "$work/root/opt/brawhelper/bin/$program" "$work/path/$program"
  page="$work/root/usr/share/man/man1/$program.1.gz"
  [ -f "$page" ] || fail "no manual page of $program"
  warnings="$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "$program.1: $warnings"
  # The page's source with roff's escapes for hyphens and fonts taken out.
  gzip -dc "$page" | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\[,\/&]//g' >"$work/$program.txt"
done
options() { grep -oE -- '--[a-z][a-z-]+' | sort -u; }
for help in "brawhelper --help" "brawclip --help" "brawclip make --help" "brawclip info --help" \
  "brawclip sheet --help"; do
  read -ra command <<<"$help"
  missing="$(comm -23 <("${command[@]}" 2>/dev/null | options) <(options <"$work/${command[0]}.txt"))"
  [ -z "$missing" ] || fail "the manual page of ${command[0]} lacks $(tr '\n' ' ' <<<"$missing")from '$help'"
done

# Through links on PATH, as the packages' own /usr/bin links are followed, each program finds its libraries,
# the SDK and ffmpeg beside its real file.
clip="$work/clip.braw"
brawclip make "$clip" --size 64x36 --frames 3 >/dev/null || fail "brawclip through a link"
brawhelper --probe "$clip" | grep -q '"width":64' || fail "probe through a link: $(brawhelper --probe "$clip")"
if [ "$ffmpeg_link" = ON ]; then
  brawhelper --ffmpeg film -y -v error -i "$clip" -c:v ffv1 "$work/export.mkv" || fail "export through a link"
  [ "$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 \
    "$work/export.mkv")" = 3 ] || fail "export through a link holds no 3 frames"
fi
echo "packages hold what they should"
