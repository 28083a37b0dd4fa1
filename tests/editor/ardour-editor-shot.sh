#!/usr/bin/env bash
# Opens the plug-in's own editor inside Ardour 7's GUI on a private X server and saves a
# screenshot of Ardour's plug-in window, after a click on RANDOM inside it.
#
#   ardour-editor-shot.sh BUNDLE OUT_DIR
#
# The session comes from tests/hosts/ardour-test.sh (a track with the plug-in, Dummy backend).
# Ardour has no scripting call that opens a plug-in's editor, so the GUI is driven with xdotool
# at the places Ardour 7.3 puts its dialogs and mixer strip on a 1600x1200 screen: the
# "device changed" notice, the Audio/MIDI setup (the Dummy backend, which Ardour hides unless
# hide-dummy-backend is off), the Mix button and a double click on the plug-in in the strip.
# A developer's tool, not part of the test suite: the coordinates follow Ardour's layout.
set -uo pipefail

bundle=$(realpath "$1")
out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"

if [ -z "${TOVIK_ARDOUR_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1600x1200x24" env TOVIK_ARDOUR_DISPLAY=1 bash "$0" "$@"
fi

log=$(mktemp)
KEEP=1 bash "$here/../hosts/ardour-test.sh" "$bundle" "Tovik Dicewright" 1 >"$log" 2>&1
work=$(sed -n 's/^work folder: //p' "$log")
rm -f "$log"
[ -d "$work/session" ] || {
    echo "FAIL: no Ardour session"
    exit 1
}
trap 'kill %1 2>/dev/null; rm -rf "$work"' EXIT

export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache VST3_PATH=$work/vst3
export LV2_PATH=$work/no-lv2 LADSPA_PATH=$work/no-ladspa
mkdir -p "$XDG_CONFIG_HOME/ardour7"
touch "$XDG_CONFIG_HOME/ardour7/.a7" # no first-run wizard
cat >"$XDG_CONFIG_HOME/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
EOF

TOVIK_PRESET_DIR=$work/presets ardour -n -a "$work/session" >"$out/ardour.log" 2>&1 &
sleep 15
xdotool mousemove 971 639 click 1 # OK on "Engine I/O device has changed"
sleep 4
xdotool mousemove 806 458 click 1 # Audio System
sleep 1
xdotool mousemove 790 502 click 1 # None (Dummy)
sleep 2
xdotool mousemove 1020 761 click 1 # Start
sleep 12
xdotool mousemove 1325 72 click 1 # Mix
sleep 4
import -window root "$out/ardour-mixer.png"
xdotool mousemove 338 207 click --repeat 2 --delay 80 1 # the plug-in in the track's strip
sleep 6
win=$(xdotool search --name 'Tovik Dicewright.*VST3' | head -n 1)
if [ -z "$win" ]; then
    import -window root "$out/ardour-no-editor.png"
    echo "FAIL: Ardour opened no plug-in window"
    exit 1
fi
import -window root "$out/ardour-editor.png"
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "plug-in window: ${WIDTH}x${HEIGHT} at $X,$Y"
# RANDOM inside the editor, below Ardour's own header of the plug-in window.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 5)) click 1
sleep 2
import -window root "$out/ardour-editor-random.png"
# The module picker of slot 0 from its name strip: a pop-up menu over Ardour's window. The
# editor fills the plug-in window's width; Ardour's header sits above it.
scale=$(awk -v w="$WIDTH" 'BEGIN { print w / 960 }')
top=$((HEIGHT - $(awk -v s="$scale" 'BEGIN { printf "%d", 936 * s }')))
at() { awk -v s="$scale" -v x="$1" -v y="$2" -v X="$X" -v Y="$Y" -v t="$top" \
    'BEGIN { printf "%d %d", X + x * s, Y + t + y * s }'; }
xdotool mousemove $(at 300 504) click 1
sleep 1
xdotool mousemove $(at 140 642)
sleep 1
import -window root "$out/ardour-editor-picker.png"
xdotool key Escape
echo "screenshots in $out"
