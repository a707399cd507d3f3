#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: once in a
# normal build (all labels, GUI tests under Xvfb), once more the unit tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, and under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSV_SANITIZE=ON -DSV_BUILD_GUI=OFF >/dev/null
cmake --build build-asan -j "$jobs"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DSV_TSAN=ON -DSV_BUILD_GUI=OFF >/dev/null
cmake --build build-tsan -j "$jobs"

status=0
run_ctest() {
  local dir=$1; shift
  if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" || status=1
  else
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" || status=1
  fi
}

echo "== all tests =="
run_ctest build
echo "== unit tests under AddressSanitizer/UBSan =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan -L unit
echo "== unit tests under ThreadSanitizer =="
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_ctest build-tsan -L unit

echo "== fuzz targets (short runs) =="
FUZZ_SECONDS=${FUZZ_SECONDS:-15} bash scripts/fuzz.sh || status=1

exit $status
