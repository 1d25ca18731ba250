#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: scripts/run-tests.sh [BUILD_DIR] [CMAKE_OPTIONS...].
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
jobs="${BRAW_JOBS:-$(nproc)}"

# Tests on even when a main-job build configured this tree without them.
"$root/scripts/build.sh" "$build" -DBRAW_TESTS=ON "$@"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600 --no-tests=error
