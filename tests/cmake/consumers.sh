#!/usr/bin/env bash
# Two projects that take brawhelper in, configured and built: one with find_package() of an installation of
# the build, one with add_subdirectory() of the sources. Each then makes a clip and probes it with the programs
# it was given. The sources are compiled once more only for what the parent's own build must show: its
# program, and brawhelper built there, which loads the installation's SDK stand-in from the folder the parent
# was told.
# Usage: consumers.sh CMAKE SOURCE_DIR BUILD_DIR
set -euo pipefail
cmake="$1"
source="$2"
build="$3"
here="$(cd "$(dirname "$0")" && pwd)"
jobs="${BRAW_JOBS:-$(nproc)}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs brawclip and brawhelper as the project's paths.sh names them (or the brawclip given), and checks the
# SDK directory.
probe_with() {
  local paths="$1" helper brawclip sdk
  # shellcheck disable=SC1090
  source "$paths"
  brawclip="${2:-$brawclip}"
  [ -f "$sdk/BlackmagicRawAPI.framework/BlackmagicRawAPI" ] || fail "$paths: no stand-in in '$sdk'"
  [ "$(cd "$(dirname "$helper")/../runtime/mac-braw-sdk/Mac/Libraries" && pwd)" = "$(cd "$sdk" && pwd)" ] ||
    fail "$paths: '$sdk' is not where brawhelper looks"
  "$brawclip" make "$work/clip.braw" --size 64x36 --frames 2 >/dev/null || fail "$paths: brawclip"
  "$helper" --probe "$work/clip.braw" | grep -q '"width":64' || fail "$paths: probe"
  rm -f "$work/clip.braw"
}

# find_package(): an installation of the build, and one of the helper component alone, which has no stand-in.
"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
"$cmake" -S "$here/findpackage" -B "$work/found" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
"$cmake" --build "$work/found" >/dev/null
probe_with "$work/found/paths.sh"
"$cmake" --install "$build" --prefix "$work/helper-only" --component helper >/dev/null
if "$cmake" -S "$here/findpackage" -B "$work/not-found" -DCMAKE_PREFIX_PATH="$work/helper-only" \
  >"$work/not-found.log" 2>&1; then
  fail "find_package with COMPONENTS standin succeeded on the helper component alone"
fi
grep -q 'lacks the component standin' "$work/not-found.log" || fail "no reason given: $(cat "$work/not-found.log")"

# add_subdirectory(): the parent's program keeps the parent's flags and output directory, and brawhelper its
# own (every target's compile command is there, built or not). The parent builds its program and brawhelper;
# brawclip and the stand-in are targets of its tree too, and the installation's take their place when run.
"$cmake" -S "$here/subdirectory" -B "$work/parent" -DBRAWHELPER_SOURCE="$source" \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
"$cmake" --build "$work/parent" -j "$jobs" --target parent_tool brawhelper >/dev/null
source "$work/parent/paths.sh"
[ "$tool" = "$work/parent/parent_tool" ] || fail "the parent's program was built in $tool"
case "$brawclip" in "$work/parent/"*) ;; *) fail "brawhelper::brawclip is not the parent's: $brawclip" ;; esac
grep -q '"command".*-Wextra.*BlackmagicRawAPI\.dir/' "$work/parent/compile_commands.json" ||
  fail "the parent's tree has no compile commands of the stand-in"
mkdir -p "$sdk/BlackmagicRawAPI.framework"
ln -s "$work/prefix/runtime/mac-braw-sdk/Mac/Libraries/BlackmagicRawAPI.framework/BlackmagicRawAPI" \
  "$sdk/BlackmagicRawAPI.framework/"
own="$(grep '"command".*parent_tool.dir/main.cpp.o' "$work/parent/compile_commands.json")" ||
  fail "no compile command for the parent's program"
grep -q -- '-Wextra' <<<"$own" && fail "brawhelper's flags reach the parent's sources: $own"
grep -q -- '-Wextra' "$work/parent/compile_commands.json" || fail "brawhelper lost its own flags"
probe_with "$work/parent/paths.sh" "$work/prefix/bin/brawclip"
echo "both consumers configure, build and run"
