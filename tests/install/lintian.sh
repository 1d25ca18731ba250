#!/usr/bin/env bash
# Debian's lintian finds no error and no warning in the packages and their -dbgsym packages; exits 77
# (skipped) when lintian is not installed.
# Usage: lintian.sh CPACK BUILD_DIR
set -euo pipefail
cpack="$1"
build="$2"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=packages.sh
source "$here/packages.sh"
command -v lintian >/dev/null || { echo "lintian is not installed (scripts/install-deps.sh installs it)"; exit 77; }

make_packages "$cpack" "$build" "$work/out"
status=0
lintian --fail-on error,warning "$work"/out/*.deb >"$work/lintian.log" 2>&1 || status=$?
tags="$(grep -E '^[EW]: ' "$work/lintian.log" || true)"
[ "$status" -eq 0 ] && [ -z "$tags" ] || fail "lintian (status $status): $(cat "$work/lintian.log")"
echo "lintian: no error, no warning"
