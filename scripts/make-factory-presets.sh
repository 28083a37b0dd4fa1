#!/usr/bin/env bash
# Regenerates src/presets/factory-presets.txt with the factory preset generator
# (src/presets/factory-gen). The text is committed; the normal build only embeds it.
# Usage: scripts/make-factory-presets.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-factory-gen"}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOVIK_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target dicewright-factory-gen
out="$root/src/presets/factory-presets.txt"
"$build/src/presets/dicewright-factory-gen" "$out.new"
mv "$out.new" "$out"
echo "wrote $out ($(grep -c '^preset ' "$out") presets)"
