#!/usr/bin/env bash
# MORPH in JUCE's VST 3 host (tests/hosts/editor-shot.sh): two RANDOM presses give the sound a
# target, a drag along the MORPH slider must move the host's Morph parameter to where it let go,
# SWAP must bring the target in (new seeds) with Morph left where it was, and the state the host
# saves after the editor closes must hold MORPH and a target other than the sound. Skips (77)
# when JUCE, Xvfb or ImageMagick are not installed.
#   juce-editor-morph.sh BUNDLE OUT_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bundle=$1
out=$2
if [ ! -d /usr/share/juce/modules/juce_audio_processors ] || ! command -v xvfb-run >/dev/null 2>&1 ||
	! command -v convert >/dev/null 2>&1; then
	echo "SKIP: JUCE module sources, Xvfb or ImageMagick not found (see scripts/install-deps.sh)"
	exit 77
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
# Scale 0.75 with the details shown, so that the editor fits the 1280 x 800 screen.
export TOVIK_PRESET_DIR=$out/morph-presets
rm -rf "$TOVIK_PRESET_DIR"
mkdir -p "$TOVIK_PRESET_DIR"
echo "0.75 1" >"$TOVIK_PRESET_DIR/ui-scale.txt"
state=$out/juce-morph.state
rm -f "$state"

actions=$(mktemp)
trap 'rm -f "$actions"' EXIT
# Logical coordinates: RANDOM twice, the MORPH slider from 540 to 620 of its 524..654, SWAP.
cat >"$actions" <<ACTIONS
click 480 150
wait 400
click 480 150
wait 600
drag 540 391 620 391
wait 800
shot $out/juce-morph-dragged.png
click 906 391
wait 800
ACTIONS

fail() {
	echo "FAIL: $*"
	exit 1
}
log=$out/juce-morph.log
EDITOR_ACTIONS=$actions LOGICAL_WIDTH=960 \
	EDITOR_HOST_ARGS="--watch Morph --watch id:3 --watch id:4 --save-state $state" \
	bash "$here/../hosts/editor-shot.sh" "$bundle" "$out/juce-morph.png" 9 >"$log" 2>&1
rc=$?
cat "$log"
[ "$rc" = 0 ] || fail "editor-shot.sh ended with status $rc"

# The parameter lines in the order the host saw them: Morph's last change, then the seeds'.
params=$(grep '^param ' "$log")
morph=$(grep '^param Morph = ' <<<"$params" | tail -n 1 | awk '{print $4}')
# (620 - 524) / 130, give or take a device pixel at scale 0.75.
awk -v m="$morph" 'BEGIN { exit !(m > 0.70 && m < 0.78) }' || fail "Morph reads '$morph' after the drag"
last_morph_line=$(grep -n '^param Morph = ' <<<"$params" | tail -n 1 | cut -d: -f1)
seeds_after=$(tail -n +"$((last_morph_line + 1))" <<<"$params" | grep -c "^param id:")
[ "$seeds_after" -ge 1 ] || fail "SWAP changed no seed after the drag"
echo "Morph $morph; $seeds_after seed change(s) after it (SWAP)"

python3 "$here/../hosts/statecheck.py" "$state" --part controller --morph 0.70..0.78 --target ||
	fail "the saved state does not hold MORPH and its target"
echo "PASS"
