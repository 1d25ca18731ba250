#!/usr/bin/env bash
# Two builds of the same sources in different folders, with nothing set by hand (no SOURCE_DATE_EPOCH), give
# byte-identical packages, debug symbols included, and no file in them names a folder of either build.
# Usage: reproducible_packages.sh CMAKE CPACK SOURCE_DIR BUILD_DIR BUILD_TYPE CXX_COMPILER FFMPEG
set -euo pipefail
cmake="$1"
cpack="$2"
source_dir="$3"
build="$4"
build_type="$5"
compiler="$6"
ffmpeg="$7"
here="$(cd "$(dirname "$0")" && pwd)"
jobs="${BRAW_JOBS:-$(nproc)}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=packages.sh
source "$here/packages.sh"
unset SOURCE_DATE_EPOCH

other="$work/a/much/longer/folder/for/the/second/build"
"$cmake" -S "$source_dir" -B "$other" -DCMAKE_BUILD_TYPE="$build_type" -DCMAKE_CXX_COMPILER="$compiler" \
  -DBRAW_FFMPEG="$ffmpeg" -DBRAW_TESTS=OFF -DBRAW_BENCH=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "configure"; }
"$cmake" --build "$other" -j "$jobs" >"$work/build.log" 2>&1 || { tail -n 50 "$work/build.log" >&2; fail "build"; }
make_packages "$cpack" "$build" "$work/first"
make_packages "$cpack" "$other" "$work/second"

count=0
for package in "$work"/first/*.deb; do
  name="$(basename "$package")"
  [ -f "$work/second/$name" ] || fail "the second build made no $name"
  cmp -s "$package" "$work/second/$name" || fail "$name differs between the builds: $(diff <(dpkg-deb -c "$package") \
    <(dpkg-deb -c "$work/second/$name") | head -n 20)"
  dpkg-deb -x "$package" "$work/contents"
  count=$((count + 1))
done
[ "$count" -eq 4 ] || fail "$count packages, expected two and their -dbgsym packages"
[ "$(ls "$work/second"/*.deb | wc -l)" -eq 4 ] || fail "the second build made other packages: $(ls "$work/second")"

# Debug information is stored compressed: each .debug file is read decompressed.
while IFS= read -r -d '' debug; do
  objcopy --decompress-debug-sections "$debug" "$debug.plain"
done < <(find "$work/contents" -name '*.debug' -print0)
for folder in "$source_dir" "$build" "$other"; do
  named="$(grep -rlaF -- "$folder" "$work/contents" || true)"
  [ -z "$named" ] || fail "packaged files name $folder: $named"
done
echo "two builds give the same packages"
