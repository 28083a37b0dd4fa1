#!/usr/bin/env bash
# What the open, idle editor costs, for each of the five characters (each has its own animated
# scene): dicewright-editor on a private X server, measured over SECONDS (default 10) after a 2 s
# start, as a percentage of one core (user + system time of the editor host's process; the X
# server's own work is not counted). SCALE (default 1) is the editor's UI scale.
#   tools/editor/idle-cpu.sh [EDITOR_BINARY] [SECONDS] [SCALE]
# With CALLGRIND=1 each character also runs under valgrind's callgrind, which counts the
# instructions of the timer ticks (the paint, and the image sent to the X server, included): a
# figure that does not move with the load of a shared machine. BUNDLE= measures another build's
# bundle with the same host.
set -euo pipefail
bin=${1:-build/tools/dicewright-editor}
secs=${2:-10}
scale=${3:-1}
[ -x "$bin" ] || { echo "no editor host at $bin (build the dicewright-editor target)"; exit 1; }
if [ -z "${IDLE_CPU_INNER:-}" ]; then
	IDLE_CPU_INNER=1 exec xvfb-run -a -s "-screen 0 2560x1600x24 -nolisten tcp" "$0" "$bin" "$secs" "$scale"
fi
presets=$(mktemp -d)
trap 'rm -rf "$presets"' EXIT
names=("RHYTHMIC CHOP" "SPATIAL BED" "DESTRUCTIVE" "AMBIENT DRIFT" "MICRO SHIFT")
ticks=$(getconf CLK_TCK)
worst=0
for character in 0 1 2 3 4; do
	echo "$scale 1" >"$presets/ui-scale.txt"
	TOVIK_PRESET_DIR=$presets "$bin" ${BUNDLE:+"$BUNDLE"} --character "$character" --seconds $((secs + 3)) >/dev/null &
	pid=$!
	sleep 2
	a=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
	t0=$(date +%s.%N)
	sleep "$secs"
	b=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
	t1=$(date +%s.%N)
	wait "$pid"
	cpu=$(awk -v a="$a" -v b="$b" -v t0="$t0" -v t1="$t1" -v k="$ticks" 'BEGIN { printf "%.2f", 100 * (b - a) / k / (t1 - t0) }')
	worst=$(awk -v w="$worst" -v c="$cpu" 'BEGIN { print (c > w ? c : w) }')
	line=$(printf "%-14s %5s %% of one core" "${names[$character]}" "$cpu")
	if [ "${CALLGRIND:-0}" = 1 ]; then
		out=$presets/callgrind.out
		# Counted from 4 s on, past the opening's full paints.
		TOVIK_PRESET_DIR=$presets valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" \
			"$bin" ${BUNDLE:+"$BUNDLE"} --character "$character" --seconds 12 >/dev/null 2>&1 &
		vg=$!
		sleep 4
		callgrind_control -i on "$vg" >/dev/null 2>&1 || true
		wait "$vg" || true
		# Inclusive instructions and calls of the view's timer callback.
		per=$(callgrind_annotate --tree=caller --inclusive=yes "$out" 2>/dev/null |
			awk '/< .*EditorView::onTimer\(\) \(/ { gsub(",", "", $1); n = $0; sub(/.*\(/, "", n); sub(/x\).*/, "", n);
			     gsub(",", "", n); ir += $1; calls += n } END { if (calls) printf "%.0f", ir / calls }')
		line="$line, ${per:-?} instructions per timer tick"
		rm -f "$out"
	fi
	echo "$line"
done
echo "editor idle CPU at scale $scale: at most $worst % of one core over $secs s per character"
