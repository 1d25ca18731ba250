#!/usr/bin/env bash
# The Debian packages CPack makes of the two components: names, version, dependencies, the files each holds
# (no file in both, nothing of the tests), the documents in /usr/share/doc and none in the tree, the copyright
# file with its notice and the licence's SPDX identifier, the changelog, an Installed-Size of the package's own
# files whether its links' targets exist or not, manual pages with every section a user looks for that follow
# the programs' --help, binaries built with Debian's hardening and stripped with their debug information in the
# -dbgsym packages, and links in /usr/bin through which the programs find their tree.
# Usage: debian_packages.sh CPACK BUILD_DIR VERSION FFMPEG_LINK FFMPEG_DEPENDS CMAKE HARDENED COMPILER_ID
# (FFMPEG_LINK, FFMPEG_DEPENDS and HARDENED each ON or OFF: bin/ffmpeg is installed; the helper package depends
# on Debian's ffmpeg; the build has Debian's hardening, which the sanitizer builds leave out. COMPILER_ID is
# CMake's: GCC records each unit's flags in the debug information, Clang does not)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=packages.sh
source "$here/packages.sh"
cpack="$1"
build="$2"
version="$3"
ffmpeg_link="$4"
ffmpeg_depends="$5"
cmake="$6"
hardened="$7"
compiler_id="$8"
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
  "./opt/brawhelper/lib/cmake/brawhelper-$version/brawhelperConfig.cmake" ./usr/share/doc/brawhelper/copyright; do
  grep -qx -- "$f" "$work/helper.files" || fail "helper lacks $f"
done
for f in ./opt/brawhelper/bin/brawclip ./usr/share/doc/brawhelper-standin/copyright \
  ./opt/brawhelper/runtime/mac-braw-sdk/Mac/Libraries/BlackmagicRawAPI.framework/BlackmagicRawAPI; do
  grep -qx -- "$f" "$work/standin.files" || fail "standin lacks $f"
done
# The documents where Debian's users look, compressed as dh_compress leaves them; none in the tree.
for f in README.md.gz protocol.md.gz changelog.gz copyright; do
  grep -qx -- "./usr/share/doc/brawhelper/$f" "$work/helper.files" || fail "helper lacks /usr/share/doc/brawhelper/$f"
done
for f in README.md.gz changelog.gz copyright; do
  grep -qx -- "./usr/share/doc/brawhelper-standin/$f" "$work/standin.files" ||
    fail "standin lacks /usr/share/doc/brawhelper-standin/$f"
done
! grep -E '^\./opt/brawhelper/share/|LICENSE' "$work/helper.files" "$work/standin.files" ||
  fail "documents outside /usr/share/doc"
dpkg-deb --fsys-tarfile "$helper" | tar -xO ./usr/share/doc/brawhelper/protocol.md.gz | gzip -dc |
  cmp -s - "$here/../../docs/protocol.md" || fail "the packaged protocol reference is not docs/protocol.md"

# Installed-Size as dpkg-gencontrol counts the package's own files. CPack's own figure follows absolute links
# (bin/ffmpeg, the /usr/bin links) to whatever the machine has there: so also for packages whose /usr/bin
# links lead to an installed tree, which must have every other control field of packages whose links lead
# nowhere (bin/ffmpeg leads to the machine's ffmpeg in both; the tree's own folders count, so the sizes of the
# two differ by theirs).
gencontrol_size() {
  local dir
  dir="$(mktemp -d -p "$work")"
  dpkg-deb -x "$1" "$dir/root"
  mkdir "$dir/debian"
  printf 'Source: s\nMaintainer: m <m@example.org>\n\nPackage: p\nArchitecture: any\nDescription: d\n d\n' \
    >"$dir/debian/control"
  printf 's (1) unstable; urgency=low\n\n  * c\n\n -- m <m@example.org>  Thu, 01 Jan 2026 00:00:00 +0000\n' \
    >"$dir/debian/changelog"
  (cd "$dir" && dpkg-gencontrol -pp -P"$dir/root" -O 2>/dev/null) | sed -n 's/^Installed-Size: //p'
}
"$cmake" --install "$build" --prefix "$work/installed" >/dev/null
[ -e "$work/installed/bin/brawhelper" ] && [ ! -e /opt/brawhelper/bin/brawhelper ] ||
  fail "the targets of the links must exist in $work/installed and not in /opt/brawhelper"
make_packages "$cpack" "$build" "$work/linked" -D CPACK_PACKAGING_INSTALL_PREFIX="$work/installed"
for package in "$helper" "$standin" "$work/out"/*-dbgsym_*.deb; do
  name="$(basename "$package")"
  linked="$work/linked/$name"
  for made in "$package" "$linked"; do
    counted="$(gencontrol_size "$made")"
    [ -n "$counted" ] && [ "$(field "$made" Installed-Size)" = "$counted" ] ||
      fail "$made: Installed-Size $(field "$made" Installed-Size), its files take $counted KiB"
  done
  others() { dpkg-deb -f "$1" | grep -v '^Installed-Size: '; }
  [ "$(others "$linked")" = "$(others "$package")" ] ||
    fail "$name: the control file follows the links: $(diff <(others "$package") <(others "$linked"))"
done
dpkg-deb -c "$work/linked/$(basename "$helper")" | grep -qF -- "./usr/bin/brawhelper -> $work/installed/bin/brawhelper" ||
  fail "the second packages' /usr/bin/brawhelper does not lead into $work/installed"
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
  # Debian's hardening: every compilation unit with the strong stack protector (its flags are in the debug
  # information), the programs and the SDK with canaries to check, and relocations made read-only at start.
  [ "$hardened" = ON ] || continue
  if [ "$compiler_id" = GNU ]; then
    objcopy --decompress-debug-sections "$symbols" "$work/plain.debug"
    units="$(strings -a "$work/plain.debug" | grep -E '^GNU C' | sort -u)"
    [ -n "$units" ] || fail "${file#"$work/root"}: no compiler flags in its debug information"
    ! grep -v -- '-fstack-protector-strong' <<<"$units" ||
      fail "${file#"$work/root"}: units built without -fstack-protector-strong"
  fi
  case "$file" in */libbrawcf.so) ;; *)
    grep -q ' UND __stack_chk_fail' <<<"$(readelf --dyn-syms -W "$file")" ||
      fail "${file#"$work/root"}: no stack canary" ;;
  esac
  grep -q GNU_RELRO <<<"$(readelf -lW "$file")" || fail "${file#"$work/root"}: no RELRO"
  grep -qE 'FLAGS.*\bNOW\b|BIND_NOW' <<<"$(readelf -dW "$file")" || fail "${file#"$work/root"}: not bound at start"
done < <(find "$work/root" -type f -print0)
[ "$elves" -eq 4 ] || fail "$elves ELF files packaged, expected brawhelper, brawclip and two libraries"

# Manual pages that render cleanly, hold the sections a user looks for, and name every option the packaged
# program's --help names.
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
  sections="$(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$work/$program.txt" | tr '\n' ',')"
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
    grep -q ",$section," <<<",$sections" || fail "$program.1 has no $section section: $sections"
  done
  grep -qE ',(OPTIONS|RUN MODES),' <<<",$sections" || fail "$program.1 has neither OPTIONS nor RUN MODES: $sections"
  sed -n '/^\.SH "SEE ALSO"/,$p' "$work/$program.txt" | grep -q '^\.BR ffmpeg (1)' ||
    fail "$program.1 does not refer to ffmpeg(1)"
  sed -n '/^\.SH "SEE ALSO"/,$p' "$work/$program.txt" | grep -q 'protocol\.md' ||
    fail "$program.1 does not refer to the protocol reference"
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
