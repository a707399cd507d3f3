#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short while
# (FUZZ_SECONDS, default 20).  Fails when a target finds a crash, a hang or
# an out-of-bounds read; the input that did it is kept in
# build-fuzz/artifacts, never in the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-20}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DSV_FUZZ=ON -DSV_BUILD_GUI=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)"

artifacts="$PWD/build-fuzz/artifacts"
mkdir -p "$artifacts"
status=0
shopt -s nullglob
for target in build-fuzz/tests/fuzz/*_fuzz; do
  name=$(basename "$target")
  corpus="tests/fuzz/corpus/${name%_fuzz}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  # A target's dictionary: tests/fuzz/<target>.dict, else one for its family
  # (tests/fuzz/filter.dict for every filter_* target).
  dict=()
  for d in "tests/fuzz/${name%_fuzz}.dict" "tests/fuzz/${name%%_*}.dict"; do
    if [ -f "$d" ]; then dict=(-dict="$d"); break; fi
  done
  echo "== fuzzing $name for ${seconds}s =="
  if ! "$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=0 "${dict[@]}" \
      -artifact_prefix="$artifacts/$name-" "$work" >"$work.log" 2>&1; then
    tail -40 "$work.log"
    status=1
  fi
  rm -rf "$work" "$work.log"
done
exit $status
