#!/usr/bin/env bash
# Runs one libFuzzer target for SECONDS under AddressSanitizer and UndefinedBehaviorSanitizer, building it first
# when needed (with clang, in a build directory of its own). Exits non-zero when the run finds anything; the
# input that found it is left in the findings folder it names.
#   scripts/fuzz.sh TARGET SECONDS      TARGET: rawsettings, command, commandanalysis or clipreader
#   BRAW_FUZZ_BUILD=DIR                 the build directory (default: build-fuzz in the repository)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ $# -ne 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 TARGET SECONDS" >&2
  exit 2
fi
target="$1"
seconds="$2"
if [ ! -d "$root/fuzz/corpus/$target" ]; then
  echo "unknown fuzz target: $target (one of: $(ls "$root/fuzz/corpus" | tr '\n' ' '))" >&2
  exit 2
fi

build="${BRAW_FUZZ_BUILD:-$root/build-fuzz}"
"$root/scripts/install-deps.sh" --fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRAW_FUZZ=ON -DBRAW_SANITIZE=ON -DBRAW_TESTS=OFF -DBRAW_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target "fuzz_$target" -j"$(nproc)" >/dev/null

# New inputs go to a working corpus in the build directory; the committed seeds are only read.
work="$build/fuzz-corpus/$target"
findings="$build/fuzz-findings/$target"
mkdir -p "$work" "$findings"
export ASAN_OPTIONS="abort_on_error=0:detect_leaks=1:allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
status=0
"$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$findings/" "$work" "$root/fuzz/corpus/$target" || status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzz_$target found a fault (status $status); inputs in $findings" >&2
  exit 1
fi
