#!/usr/bin/env bash
# Sets everything up and runs every test: normal build, then ASan+UBSan build,
# the Windows resource and source checks, and a bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --test

echo "== normal build"
scripts/build.sh build -DKORVALEN_WERROR=ON -DBUILD_TESTING=ON
ctest --test-dir build --output-on-failure --no-tests=error -j"$(nproc)"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
scripts/build.sh build-asan -DKORVALEN_WERROR=ON -DKORVALEN_SANITIZE=ON -DBUILD_TESTING=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j"$(nproc)"

for check in scripts/check-*.sh; do
  [[ -e "$check" ]] || continue
  echo "== $check"
  bash "$check"
done
echo "All tests passed."
