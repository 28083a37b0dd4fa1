#!/usr/bin/env bash
# How far random draws land from the input's loudness, with Level off and on.
#   scripts/level-check.sh [DRAWS] [LOOP.wav] [PEAK_DB]
# DRAWS per character (default 200) over LOOP (default, or "-": the render tool's drum loop),
# scaled to a peak of PEAK_DB dBFS when given (0 plays it as hot as a mastered loop). Builds what
# it needs in $BUILD (default build). Prints the table; exits 1 when Level on misses a bar.
set -euo pipefail
cd "$(dirname "$0")/.."
draws=${1:-200}
loop=${2:-}
peak=${3:-}
build=${BUILD:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target dicewright-level-check -j "${JOBS:-2}" >/dev/null
args=("$build/Tovik Dicewright.vst3" --draws "$draws")
[ -n "$loop" ] && [ "$loop" != "-" ] && args+=(--loop "$loop")
[ -n "$peak" ] && args+=(--peak "$peak")
exec "$build/tools/dicewright-level-check" "${args[@]}"
