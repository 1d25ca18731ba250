#!/usr/bin/env bash
# Builds the tree and runs every benchmark in bench/: scripts/bench.sh [--two-cores] [BUILD_DIR].
# --two-cores runs each one on processors 0 and 1 only (taskset -c 0,1), children included. The clips are made
# once for all of them (in $BRAW_BENCH_CLIPS when set, kept there; otherwise in a directory removed at the end).
# Benchmarks only report: the script fails only when one cannot run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
pin=()
build=""
for arg in "$@"; do
  case "$arg" in
    --two-cores) pin=(taskset -c 0,1) ;;
    *) build="$arg" ;;
  esac
done
build="${build:-$root/build}"

# Under the sanitizers the figures would measure the sanitizers, whatever the tree's cache held.
"$root/scripts/build.sh" "$build" -DBRAW_BENCH=ON -DBRAW_SANITIZE=OFF
if [ -z "${BRAW_BENCH_CLIPS:-}" ]; then
  clips="$(mktemp -d "${TMPDIR:-/tmp}/braw-bench-clips-XXXXXX")"
  trap 'rm -rf "$clips"' EXIT
  export BRAW_BENCH_CLIPS="$clips"
fi

# The benchmarks with targets first, then the program of every other bench/*.cpp (a program left in the build
# tree by a source since removed is not run).
programs=()
for name in decode stream preview encoder export_memory; do programs+=("$build/bench/bench_$name"); done
for source in "$root"/bench/*.cpp; do
  program="$build/bench/bench_$(basename "$source" .cpp)"
  case " ${programs[*]} " in *" $program "*) ;; *) programs+=("$program") ;; esac
done

failed=0
for program in "${programs[@]}"; do
  [ -x "$program" ] || { echo "$program is not built" >&2; failed=1; continue; }
  echo "=== $(basename "$program")${pin:+ on processors 0,1}"
  "${pin[@]}" "$program" || { echo "$(basename "$program") could not run" >&2; failed=1; }
  echo
done
exit "$failed"
