#!/usr/bin/env bash
# Sets everything up and starts Korvalen Matching: empty, or with --example on the sample job of
# examples/ (that folder is then the working folder, with its own mapping_config.json).
set -euo pipefail
cd "$(dirname "$0")"
args=()
case "${1:-}" in
  "") ;;
  --example) args=(--template template.xlsx supplier_ru.xlsx supplier_de.xlsx supplier_en.xlsx) ;;
  *) echo "usage: ./run.sh [--example]" >&2; exit 2 ;;
esac
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target korvalen_matching korvalen-cli -j"$(nproc)"
exe=$PWD/build/bin/korvalen_matching
[[ ${#args[@]} -eq 0 ]] || cd examples
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: starting Korvalen Matching on a virtual display (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1280x900x24" "$exe" "${args[@]}"
fi
exec "$exe" "${args[@]}"
