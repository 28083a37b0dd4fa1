#!/usr/bin/env bash
# CPU time the idle editor costs: dicewright-editor on a private X server, measured over
# SECONDS (default 10) after a 2 s start, as a percentage of one core (user + system time of
# the editor host's process; the X server's own work is not counted).
#   tools/editor/idle-cpu.sh [EDITOR_BINARY] [SECONDS]
set -euo pipefail
bin=${1:-build/tools/dicewright-editor}
secs=${2:-10}
[ -x "$bin" ] || { echo "no editor host at $bin (build the dicewright-editor target)"; exit 1; }
if [ -z "${IDLE_CPU_INNER:-}" ]; then
	IDLE_CPU_INNER=1 exec xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" "$0" "$bin" "$secs"
fi
presets=$(mktemp -d)
trap 'rm -rf "$presets"' EXIT
TOVIK_PRESET_DIR=$presets "$bin" --seconds $((secs + 3)) >/dev/null &
pid=$!
sleep 2
ticks=$(getconf CLK_TCK)
a=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
t0=$(date +%s.%N)
sleep "$secs"
b=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
t1=$(date +%s.%N)
wait "$pid"
awk -v a="$a" -v b="$b" -v t0="$t0" -v t1="$t1" -v k="$ticks" \
	'BEGIN { printf "editor idle CPU: %.2f %% of one core over %.1f s\n", 100 * (b - a) / k / (t1 - t0), t1 - t0 }'
