#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build (fuzz_* executables) for a bounded time,
# starting from its seed corpus in fuzz/corpus/<name> when there is one.
set -euo pipefail
dir=${1:-build-fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
while IFS= read -r exe; do
  name=$(basename "$exe")
  work=$(mktemp -d)
  seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  echo "== $name (${seconds}s)"
  "$exe" -max_total_time="$seconds" -print_final_stats=1 "$work" "${seeds[@]}" || status=1
  rm -rf "$work"
done < <(find "$dir/fuzz" -type f -executable -name 'fuzz_*' | sort)
exit $status
