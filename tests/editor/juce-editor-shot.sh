#!/usr/bin/env bash
# The editor in JUCE's VST 3 host under a private X server (tests/hosts/editor-shot.sh): JUCE
# must show our window itself (no hand-mapping), the shots must not be black, a drag of the
# resize corner must resize the editor through the host and save the scale, and the editor must
# open again at that scale. Skips (77) when JUCE, Xvfb or ImageMagick are not installed.
#   juce-editor-shot.sh BUNDLE OUT_DIR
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
# The drag saves the chosen scale: keep it out of every other test's preset folder. The editor
# starts at the smallest scale, so its corner is on editor-shot.sh's 1280x800 screen.
export TOVIK_PRESET_DIR=$out/presets
rm -rf "$TOVIK_PRESET_DIR"
mkdir -p "$TOVIK_PRESET_DIR"
echo "0.75 1" >"$TOVIK_PRESET_DIR/ui-scale.txt"

actions=$(mktemp)
trap 'rm -f "$actions"' EXIT
# Logical coordinates: the corner is at the bottom-right of the 960 x 936 panel.
printf 'shot %s\ndrag 955 930 1000 975\nwait 600\n' "$out/juce-editor-before.png" >"$actions"

fail() {
	echo "FAIL: $*"
	exit 1
}
check_log() {
	[ "$2" = 0 ] || fail "editor-shot.sh ended with status $2"
	if grep -q '^note: mapped XEmbed client' "$1"; then
		fail "the host did not map the editor by itself (XEMBED_MAPPED never set)"
	fi
}
not_black() {
	local mean
	mean=$(convert "$1" -colorspace gray -format '%[fx:mean]' info:)
	awk -v m="$mean" 'BEGIN { exit !(m > 0.02) }' || fail "$1 is black (mean $mean)"
}

log=$out/juce-editor.log
EDITOR_ACTIONS=$actions LOGICAL_WIDTH=960 bash "$here/../hosts/editor-shot.sh" "$bundle" "$out/juce-editor.png" 7 \
	>"$log" 2>&1
rc=$?
cat "$log"
check_log "$log" "$rc"
grep -q '^editor open: 720x702$' "$log" || fail "the editor did not open at the saved scale 0.75"
not_black "$out/juce-editor-before.png"
not_black "$out/juce-editor.png"

read -r scale details <"$TOVIK_PRESET_DIR/ui-scale.txt"
echo "saved after the drag: $scale $details"
awk -v s="$scale" 'BEGIN { exit !(s > 0.76 && s < 0.85) }' || fail "the corner drag did not resize the editor"

log2=$out/juce-editor-reopen.log
bash "$here/../hosts/editor-shot.sh" "$bundle" "$out/juce-editor-reopen.png" 3 >"$log2" 2>&1
rc=$?
cat "$log2"
check_log "$log2" "$rc"
# Opening again, the saved scale is kept but shrunk to what the 1280x800 screen holds.
want=$(awk -v s="$scale" 'BEGIN { f = (800 - 96) / 936; if (s > f) s = f; printf "%dx%d", int(960 * s + 0.5), int(936 * s + 0.5) }')
grep -q "^editor open: $want\$" "$log2" || fail "the reopened editor is not $want"
not_black "$out/juce-editor-reopen.png"
echo "PASS"
