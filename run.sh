#!/usr/bin/env bash
# Sets everything up and starts Korvalen Matching.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target korvalen_matching korvalen-cli -j"$(nproc)"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: starting Korvalen Matching on a virtual display (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1280x900x24" build/bin/korvalen_matching
fi
exec build/bin/korvalen_matching
