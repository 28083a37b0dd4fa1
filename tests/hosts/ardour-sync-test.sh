#!/bin/bash
# Sync through Ardour: a session whose tempo map runs at TEMPO, the plug-in playing a lone hard
# chop on the 1/16 division with Sync on, rendered through Ardour (bounce, then the reloaded
# session); every gate onset in both renders must lie on the session's 1/16 grid.
#   ardour-sync-test.sh BUNDLE [TEMPO]      (TEMPO default 100)
# SYNC_KEEP=1 keeps Ardour's work folder; ONSET_TOL (default 0.55) is the largest offset allowed.
# Exit status: that of ardour-test.sh, or 5 when an onset is off the grid.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for tool in /usr/lib/ardour7/ardour-vst3-scanner ardour7-lua; do
	command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool not found (Debian package ardour)"; exit 77; }
done
bundle=$1
tempo=${2:-100}
log=$(mktemp "${TMPDIR:-/tmp}/ardour-sync.XXXXXX")
trap 'rm -f "$log"' EXIT

# Chop alone in slot 1: DIV 3 (1/16), WIDTH 0.3, SHAPE 1 (hard gate), MIX 1; the other slots empty.
chop=(
	"Sync=1" "Mix=1" "Slot 1 Module=0.058823529411764705" "Slot 1 P2=0.6" "Slot 1 P3=0.3"
	"Slot 1 P4=0.3333333333333333" "Slot 1 P5=1"
	"Slot 2 Module=0" "Slot 3 Module=0" "Slot 4 Module=0" "Slot 5 Module=0" "Slot 6 Module=0"
)
status=0
KEEP=1 VST3TEST_TEMPO=$tempo bash "$here/ardour-test.sh" "$bundle" "Tovik Dicewright" 4 "Pink Noise" "${chop[@]}" |
	tee "$log" || status=$?
work=$(sed -n 's/^work folder: //p' "$log")
[ -n "$work" ] || exit 1
if [ "${SYNC_KEEP:-0}" = 1 ]; then echo "work folder kept: $work"; else trap 'rm -f "$log"; rm -rf "$work"' EXIT; fi
[ "$status" -eq 0 ] || exit "$status"

start=$(sed -n "s/^recorded '.*': samples \([0-9]*\)\.\..*/\1/p" "$work/session.log")
audio="$work/session/interchange/session/audiofiles"
shopt -s nullglob
takes=()
for f in "$audio"/*.wav; do case ${f##*/} in render* | reloaded*) ;; *) takes+=("$f") ;; esac; done
input=$(IFS=,; echo "${takes[*]}")
for kind in render reloaded; do
	files=("$audio"/$kind*.wav)
	[ ${#files[@]} -gt 0 ] || { echo "FAIL: no $kind files"; exit 1; }
	echo "== onsets of the $kind at $tempo BPM"
	python3 "$here/onsets.py" "${files[0]}" --tempo "$tempo" --quarters 0.25 --start "${start:-0}" --tol "${ONSET_TOL:-0.55}" \
		${input:+--input "$input"}
done
echo "PASS"
