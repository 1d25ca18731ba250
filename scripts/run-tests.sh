#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: scripts/run-tests.sh [BUILD_DIR] [CMAKE_OPTIONS...].
# Prints the time of the build and of the suite; when a test fails, names every failed test again at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
jobs="${BRAW_JOBS:-$(nproc)}"
TIMEFORMAT="%0R s wall, %0U s user + %0S s sys"

# Every option is given, so that the tree tests what CI tests whatever its cache held; the caller's options
# come last and win.
echo "-- build of $build"
time "$root/scripts/build.sh" "$build" -DBRAW_TESTS=ON -DBRAW_BENCH=ON -DBRAW_SANITIZE=OFF -DBRAW_FUZZ=OFF "$@"
echo "-- suite of $build"
status=0
time ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600 --no-tests=error || status=$?
if [ "$status" -ne 0 ]; then
  failed="$build/Testing/Temporary/LastTestsFailed.log"
  echo "-- failed in $build (number:name; each one's output is above):" >&2
  if [ -s "$failed" ]; then cat "$failed" >&2; else echo "(no test failed: ctest itself exited $status)" >&2; fi
fi
exit "$status"
