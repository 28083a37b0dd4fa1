#!/usr/bin/env bash
# Opens the editor in JUCE's VST 3 host under a private X server (tests/hosts/editor-shot.sh),
# drags the resize corner, and checks that JUCE showed our window itself (no hand-mapping) and
# that the shots are not black. Skips (77) when the JUCE sources are not installed.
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
# The corner drag saves the chosen scale: keep it out of every other test's preset folder.
export TOVIK_PRESET_DIR=$out/presets
rm -rf "$TOVIK_PRESET_DIR"
mkdir -p "$TOVIK_PRESET_DIR"
actions=$(mktemp)
trap 'rm -f "$actions"' EXIT
# Logical coordinates: the corner is at the bottom-right of the 960-unit panel.
printf 'shot %s\ndrag 955 930 1000 975\nwait 600\n' "$out/juce-editor-before.png" >"$actions"
log=$out/juce-editor.log
EDITOR_ACTIONS=$actions LOGICAL_WIDTH=960 bash "$here/../hosts/editor-shot.sh" "$bundle" "$out/juce-editor.png" 7 \
	>"$log" 2>&1
rc=$?
cat "$log"
[ "$rc" = 0 ] || { echo "FAIL: editor-shot.sh ended with status $rc"; exit 1; }
if grep -q '^note: mapped XEmbed client' "$log"; then
	echo "FAIL: the host did not map the editor by itself (XEMBED_MAPPED never set)"
	exit 1
fi
for png in "$out/juce-editor-before.png" "$out/juce-editor.png"; do
	mean=$(convert "$png" -colorspace gray -format '%[fx:mean]' info:)
	if ! awk -v m="$mean" 'BEGIN { exit !(m > 0.02) }'; then
		echo "FAIL: $png is black (mean $mean)"
		exit 1
	fi
done
echo "PASS"
