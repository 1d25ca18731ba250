#!/usr/bin/env bash
# The seam check refuses an include that climbs from the program into the stand-in or back, and passes a tree
# whose sides include only themselves and the shared declarations: seam.sh CMAKE SOURCE_DIR
set -euo pipefail
cmake="$1"
check="$2/cmake/CheckSeam.cmake"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree"/include/CoreFoundation "$tree"/src/session "$tree"/src/app "$tree"/standin/sdk "$tree"/platform
echo '#pragma once' > "$tree/include/CoreFoundation/CoreFoundation.h"
printf '#pragma once\n#include <CoreFoundation/CoreFoundation.h>\n' > "$tree/include/BlackmagicRawAPI.h"
printf '#pragma once\n#include "BlackmagicRawAPI.h"\n' > "$tree/src/session/session.h"
printf '#include "session/session.h"\n#include <vector>\n' > "$tree/src/app/main.cpp"
printf '#pragma once\n#include "BlackmagicRawAPI.h"\n' > "$tree/standin/sdk/codec.h"
printf '#include "codec.h"\n#include "sdk/codec.h"\n' > "$tree/standin/sdk/codec.cpp"
printf '#include <CoreFoundation/CoreFoundation.h>\n' > "$tree/platform/corefoundation.cpp"
"$cmake" -DSOURCE_DIR="$tree" -P "$check"

printf '#include "../../src/session/session.h"\n' > "$tree/standin/sdk/reaches.cpp"
printf '#include "../../standin/sdk/codec.h"\n' > "$tree/src/app/reaches.cpp"
printf '#include "standin/sdk/codec.h"\n' > "$tree/src/app/rooted.cpp"
if output="$("$cmake" -DSOURCE_DIR="$tree" -P "$check" 2>&1)"; then
  echo "includes across the seam were let through" >&2
  exit 1
fi
for refused in "standin/sdk/reaches.cpp: #include ../../src/session/session.h" \
               "src/app/reaches.cpp: #include ../../standin/sdk/codec.h" \
               "src/app/rooted.cpp: #include standin/sdk/codec.h"; do
  if ! grep -qF "$refused" <<<"$output"; then
    printf 'not refused: %s\nthe check said:\n%s\n' "$refused" "$output" >&2
    exit 1
  fi
done
