#!/usr/bin/env bash
# Configures and builds the tree: scripts/build.sh [BUILD_DIR] [CMAKE_OPTIONS...]; BRAW_JOBS sets the parallelism.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
jobs="${BRAW_JOBS:-$(nproc)}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" "$@"
cmake --build "$build" -j "$jobs"
