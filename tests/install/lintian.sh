#!/usr/bin/env bash
# Debian's lintian, with its informational and pedantic tags too, names nothing in the packages and their
# -dbgsym packages but what the packages' own overrides (the tree in /opt) take; exits 77 (skipped) when lintian
# is not installed.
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
lintian -I --pedantic --fail-on error,warning,info,pedantic "$work"/out/*.deb >"$work/lintian.log" 2>&1 ||
  status=$?
tags="$(grep -E '^[EWIPX]: ' "$work/lintian.log" || true)"
[ "$status" -eq 0 ] && [ -z "$tags" ] || fail "lintian (status $status): $(cat "$work/lintian.log")"
# The overrides take only the tree in /opt.
lintian -I --pedantic --show-overrides "$work"/out/*.deb >"$work/overridden.log" 2>&1 || true
others="$(grep -E '^O: ' "$work/overridden.log" | grep -v ': dir-or-file-in-opt ' || true)"
[ -z "$others" ] || fail "overridden besides the tree in /opt: $others"
echo "lintian -I --pedantic: nothing but the tree in /opt"
