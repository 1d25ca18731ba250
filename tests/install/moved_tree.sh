#!/usr/bin/env bash
# The installed tree works where it lands and after it is moved: installs the build into a temporary prefix,
# moves it, and from the moved copy makes a clip, probes it, streams a frame, exports with the real ffmpeg and
# trims. Also the helper component alone (no SDK beside it) and the stand-in component added to it.
# Usage: moved_tree.sh CMAKE BUILD_DIR FFMPEG_LINK (ON when bin/ffmpeg is installed)
set -euo pipefail
cmake="$1"
build="$2"
ffmpeg_link="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
framework=runtime/mac-braw-sdk/Mac/Libraries/BlackmagicRawAPI.framework/BlackmagicRawAPI

"$cmake" --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved"
tree="$work/moved"

# Only the program's own files: no test or benchmark. Without the link, the ffmpeg is the integrator's own.
if [ "$ffmpeg_link" = ON ]; then
  [ "$(ls "$tree/bin" | tr '\n' ' ')" = "brawclip brawhelper ffmpeg " ] || fail "bin/ holds $(ls "$tree/bin")"
  [ -L "$tree/bin/ffmpeg" ] || fail "bin/ffmpeg is no link"
else
  [ "$(ls "$tree/bin" | tr '\n' ' ')" = "brawclip brawhelper " ] || fail "bin/ holds $(ls "$tree/bin")"
  ln -s "$(command -v ffmpeg)" "$tree/bin/ffmpeg"
fi
[ -z "$(find "$tree" -name '*test*' -o -name 'bench*')" ] || fail "tests or benchmarks installed"
[ -f "$tree/share/doc/brawhelper/LICENSE" ] || fail "no licence"

# Run paths relative to each binary, none into the build tree, no empty entry (the working directory).
for elf in bin/brawhelper bin/brawclip lib/libbrawcf.so "$framework"; do
  [ -f "$tree/$elf" ] || fail "$elf not installed"
  dynamic="$(readelf -d "$tree/$elf")"
  ! grep -q '(RPATH)' <<<"$dynamic" || fail "$elf has an RPATH instead of a RUNPATH"
  runpath="$(readelf -d "$tree/$elf" | sed -n 's/.*Library runpath: \[\(.*\)\]/\1/p')"
  if [ -n "$runpath" ]; then
    IFS=: read -ra entries <<<"$runpath:"
    for entry in "${entries[@]}"; do
      [ -n "$entry" ] || fail "$elf: empty run path entry in '$runpath'"
      case "$entry" in "$build"*) fail "$elf: run path into the build tree: $entry" ;; esac
    done
  fi
  if ldd "$tree/$elf" | grep -q 'not found'; then fail "$elf: $(ldd "$tree/$elf" | grep 'not found')"; fi
done
for elf in bin/brawhelper "$framework"; do
  found="$(ldd "$tree/$elf" | sed -n 's/.*libbrawcf.so => \([^ ]*\).*/\1/p')"
  [ "$(realpath "$found")" = "$(realpath "$tree/lib/libbrawcf.so")" ] || fail "$elf finds libbrawcf at '$found'"
done

helper="$tree/bin/brawhelper"
clip="$work/clip.braw"
"$tree/bin/brawclip" make "$clip" --size 320x180 --frames 6 --audio >/dev/null || fail "brawclip make"

probe="$("$helper" --probe "$clip")" || fail "probe: $probe"
case "$probe" in '{"error"'* | '') fail "probe: $probe" ;; esac
grep -q '"width":320' <<<"$probe" || fail "probe: $probe"

printf '{"frame":2,"maxSide":160}\n' | "$helper" "$clip" film >"$work/stream" || fail "interactive run"
[ "$(sed -n 2p "$work/stream" | tr -d '\0')" = '{"bytes":115200,"height":90,"width":160}' ] ||
  fail "frame reply: $(sed -n 2p "$work/stream" | head -c 200)"
lines="$(head -n 2 "$work/stream" | wc -c)"
[ $(($(wc -c <"$work/stream") - lines)) -eq 115200 ] || fail "pixel block of the wrong size"

"$helper" --ffmpeg film -y -v error -i "$clip" -c:v ffv1 "$work/export.mkv" || fail "export"
exported="$(ffprobe -v error -count_frames -select_streams v -show_entries stream=width,height,nb_read_frames \
  -of csv=p=0 "$work/export.mkv")"
[ "$exported" = "320,180,6" ] || fail "export holds $exported"

[ "$("$helper" --trim "$clip" "$work/trim.braw" 0.1)" = "{\"trimmed\":\"$work/trim.braw\"}" ] || fail "trim"

# The helper component alone runs without an SDK beside it and says so; the stand-in component completes it.
"$cmake" --install "$build" --prefix "$work/helper" --component helper >/dev/null
[ ! -e "$work/helper/runtime" ] && [ ! -e "$work/helper/bin/brawclip" ] || fail "helper component holds the stand-in"
"$work/helper/bin/brawhelper" --version | grep -q '^brawhelper ' || fail "helper alone: --version"
status=0
answer="$("$work/helper/bin/brawhelper" --probe "$clip")" || status=$?
[ "$status" -eq 1 ] && [ "$answer" = '{"error":"Cannot load Mac Blackmagic RAW SDK"}' ] ||
  fail "helper alone: $status $answer"
"$cmake" --install "$build" --prefix "$work/helper" --component standin >/dev/null
"$work/helper/bin/brawhelper" --probe "$clip" | grep -q '"width":320' || fail "helper with stand-in: probe"
echo "moved installation works"
