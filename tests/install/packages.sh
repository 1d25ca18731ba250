# shellcheck shell=bash
# Sourced by the package tests: make_packages CPACK BUILD_DIR OUT_DIR runs CPack on a build into OUT_DIR and
# fails the test with CPack's log when it fails. Needs fail() from the sourcing script.
make_packages() {
  "$1" --config "$2/CPackConfig.cmake" -G DEB -B "$3" >"$3.log" 2>&1 || {
    cat "$3.log" >&2
    fail "cpack of $2"
  }
}
