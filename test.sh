#!/usr/bin/env bash
# Sets everything up and runs every test: normal build, then ASan+UBSan build, ThreadSanitizer build,
# the Windows resource and source checks, a bounded fuzzing run, and the Windows build under Wine.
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

# The worker threads of the window's loads and exports and of the reader: a build of its own, as
# ThreadSanitizer cannot share one with AddressSanitizer.
echo "== ThreadSanitizer build"
scripts/build.sh build-tsan -DKORVALEN_WERROR=ON -DKORVALEN_TSAN=ON -DBUILD_TESTING=ON
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan_suppressions.txt \
  ctest --test-dir build-tsan --output-on-failure --no-tests=error -j"$(nproc)"

for check in scripts/check-*.sh; do
  [[ -e "$check" ]] || continue
  echo "== $check"
  bash "$check"
done
# The Windows build: cross-built with MinGW-w64, its tests and its window run under Wine.
echo "== Windows build (MinGW-w64), tested under Wine"
if [[ $(dpkg --print-architecture) == amd64 ]]; then
  time {
    scripts/build-windows.sh build-windows -DKORVALEN_WERROR=ON -DBUILD_TESTING=ON
    scripts/test-windows.sh build-windows
  }
else
  echo "Skipped: the Windows stage needs an amd64 machine for MinGW-w64 and Wine (this one is $(dpkg --print-architecture))."
fi
echo "All tests passed."
