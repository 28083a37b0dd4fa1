#!/usr/bin/env bash
# Runs every benchmark program of a bench build (bench_* executables) in turn.
set -euo pipefail
dir=${1:-build-bench}
found=0
while IFS= read -r exe; do
  found=1
  echo "== $(basename "$exe")"
  "$exe"
done < <(find "$dir/bench" -type f -executable -name 'bench_*' | sort)
[ "$found" = 1 ] || { echo "no benchmarks built in $dir" >&2; exit 1; }
