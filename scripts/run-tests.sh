#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: scripts/run-tests.sh [BUILD_DIR] [CMAKE_OPTIONS...].
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
jobs="${BRAW_JOBS:-$(nproc)}"

# Every option is given, so that the tree tests what CI tests whatever its cache held; the caller's options
# come last and win.
"$root/scripts/build.sh" "$build" -DBRAW_TESTS=ON -DBRAW_BENCH=ON -DBRAW_SANITIZE=OFF "$@"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600 --no-tests=error
