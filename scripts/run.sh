#!/usr/bin/env bash
# Sets up the machine, builds everything and starts the main program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

if [ -x build/shell/Sorvenix ]; then
  exec build/shell/Sorvenix "$@"
fi
echo "Built the libraries and tests; the main program Sorvenix is not part of the build yet."
