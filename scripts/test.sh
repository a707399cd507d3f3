#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: all labels
# (GUI tests under Xvfb) in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, the unit tests (every headless test, the
# window side's models too) once more under ThreadSanitizer, then short runs
# of the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# Layers run one way; a file that includes a folder above its own fails here,
# before anything is built.
bash scripts/check_layers.sh

jobs=$(nproc)
# Everything, built once with AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSV_SANITIZE=ON -DSV_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"

# The unit tests once more under ThreadSanitizer: every headless test,
# including the models of the window side (the list's drain and re-filter
# threads, job control, the status and tree models), which link wxWidgets but
# never start it.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DSV_TSAN=ON -DSV_BUILD_GUI=ON -DSV_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target sv_unit_tests

status=0
logs=$(mktemp -d)
run_ctest() {
  local dir=$1; shift
  local log="$logs/$(basename "$dir").log"
  local rc=0
  if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$dir" --output-on-failure -j "$jobs" --repeat until-pass:2 "$@" 2>&1 | tee "$log" || rc=1
  else
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --repeat until-pass:2 "$@" 2>&1 | tee "$log" || rc=1
  fi
  [ $rc -eq 0 ] || status=1
}

echo "== all tests, under AddressSanitizer/UBSan =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan
echo "== unit tests under ThreadSanitizer =="
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_ctest build-tsan -L unit

echo "== fuzz targets (short runs) =="
FUZZ_SECONDS=${FUZZ_SECONDS:-10} bash scripts/fuzz.sh || status=1

# One closing line over every ctest run above.
passed=0; failed=0
for log in "$logs"/*.log; do
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)
  [ -n "$line" ] || { failed=$((failed + 1)); continue; }
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad)); failed=$((failed + bad))
done
echo
# A test that failed once and passed when run again is named here, so that
# its dependence on timing can be found and mended.
for log in "$logs"/*.log; do
  grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*(Failed|Timeout|Exception)' "$log" |
    sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+).*/\1/' |
    while read -r name; do
      if grep -F ": $name " "$log" | grep -qE '^ +Test +#[0-9]+: .* Passed'; then
        echo "$(basename "$log" .log): passed on a second run: $name"
      fi
    done || true
done
for log in "$logs"/*.log; do
  # ctest lists the failed tests after "The following tests FAILED:".
  sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$log" |
    sed "s|^|$(basename "$log" .log): |"
done
rm -rf "$logs"
echo
echo "$passed passed, $failed failed"
exit $status
