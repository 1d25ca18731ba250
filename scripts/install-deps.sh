#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the main job need, only when one is missing;
# with --fuzz also those of the fuzz targets.
set -euo pipefail

packages=(
  cmake g++ pkg-config dpkg-dev
  qt6-base-dev qt6-image-formats-plugins
  libzstd-dev zlib1g-dev ffmpeg
  libgtest-dev
  libraw-dev
  help2man lintian # the manual pages, and the check of the Debian packages
  lomiri-wallpapers-16.04 # seeding_by_Clements_Engelhardt.jpg, a CC0-1.0 photograph for the main job and tests
)
# scripts/fuzz.sh also needs clang with its libFuzzer and sanitizer runtimes.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing Debian packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "Missing packages (${missing[*]}) and neither root nor sudo to install them" >&2
  exit 1
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
