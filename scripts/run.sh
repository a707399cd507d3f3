#!/usr/bin/env bash
# Sets up the machine, builds the programs alone (no tests, no benchmarks)
# in build-run and starts the main program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSV_BUILD_TESTS=OFF -DSV_BUILD_BENCH=OFF >/dev/null
cmake --build build-run -j "$(nproc)"

# The program's install folder is its working folder: it keeps its data
# folders there (Data, html, slists, ...), so run it from a folder of its own.
install="${SORVENIX_HOME:-$PWD/build-run/install}"
mkdir -p "$install"
# The shipped data files (resources/Data) and the icons drawn at build time
# (build-run/shipped/Graphics) go into place; files already there are kept,
# since users may replace them.
if [ -d resources/Data ]; then
  cp -rn resources/Data "$install/" 2>/dev/null || true
fi
# The help files of the filter editor (resources/Help).
if [ -d resources/Help ]; then
  cp -rn resources/Help "$install/" 2>/dev/null || true
fi
if [ -d build-run/shipped/Graphics ]; then
  cp -rn build-run/shipped/Graphics "$install/" 2>/dev/null || true
fi
# The glyph sets' PNG files are drawn into build-run/install at build time.
if [ "$install" != "$PWD/build-run/install" ] && [ -d "build-run/install/Graphics/Game Icons" ]; then
  mkdir -p "$install/Graphics/Game Icons"
  cp build-run/install/Graphics/Game\ Icons/Font-*.png "$install/Graphics/Game Icons/"
fi
# The picture for maps without a pack picture is drawn by the build.
cp -n build-run/shell/unknown.jpg "$install/" 2>/dev/null || true
# The generated region art and data (tools/regionart).
cp -rn build-run/generated/. "$install/" 2>/dev/null || true
cd "$install"
exec "$OLDPWD/build-run/shell/Sorvenix" "$@"
