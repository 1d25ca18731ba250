# shellcheck shell=bash
# Sourced by the package tests: fail MESSAGE ends the test with it; make_packages CPACK BUILD_DIR OUT_DIR
# [CPACK_OPTIONS...] runs CPack on a build into OUT_DIR and fails the test with CPack's log when it fails.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

make_packages() {
  "$1" --config "$2/CPackConfig.cmake" -G DEB -B "$3" "${@:4}" >"$3.log" 2>&1 || {
    cat "$3.log" >&2
    fail "cpack of $2"
  }
}
