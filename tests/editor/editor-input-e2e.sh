#!/usr/bin/env bash
# Drives the real editor in dicewright-editor with xdotool on a private X server and checks
# what the host sees: RANDOM changes the controller's and the processor's chain, the module
# picker's submenu puts a module into a slot, a parameter drag reaches the host as one
# begin/perform.../end gesture, a typed preset name lands in presets.txt, Ctrl+Z undoes, a
# browser card auditions its sound, a MORPH drag is one gesture that the processor saves with
# its target, SWAP trades the sound and the target, MORPH TO on a card picks another target, and
# DETAILS has the host resize the window. Screenshots of
# the open menus and the browser go to OUT.
#
#   editor-input-e2e.sh DICEWRIGHT_EDITOR BUNDLE [OUT]
#
# Runs itself under xvfb-run when no display was prepared for it. Exit 0 when every step held.
set -uo pipefail

tool=$1
bundle=$2
out=${3:-}

if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v xdotool >/dev/null 2>&1; then
    echo "SKIP: xvfb-run or xdotool not found (see scripts/install-deps.sh)"
    exit 77
fi
if [ -z "${TOVIK_E2E_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1600x1200x24" env TOVIK_E2E_DISPLAY=1 bash "$0" "$@"
fi

work=$(mktemp -d /tmp/tovik-e2e-XXXXXX)
[ -n "$out" ] || out=$work/shots
mkdir -p "$out" "$work/presets"
export TOVIK_PRESET_DIR=$work/presets
# Scale 1 with the details shown, so the panel's logical units are the window's pixels.
echo "1 1" >"$TOVIK_PRESET_DIR/ui-scale.txt"
log=$work/host.log

"$tool" "$bundle" --seconds 150 --report >"$log" 2>&1 &
pid=$!
# shellcheck source=e2e-lib.sh
source "$(dirname "$0")/e2e-lib.sh"
trap cleanup EXIT

# Waits (at most about 10 s) until the log after line $1 matches the pattern.
wait_for() {
    local from=$1 pattern=$2
    for _ in $(seq 100); do
        tail -n +"$((from + 1))" "$log" | grep -q -- "$pattern" && return 0
        sleep 0.1
    done
    return 1
}
mark() { wc -l <"$log"; }
last_chain() { grep "^$1 chain: " "$log" | tail -n 1 | sed "s/^$1 chain: //"; }

wait_for 0 "editor open:" || {
    cat "$log"
    echo "FAIL: the editor did not open"
    exit 1
}
win=$(xdotool search --name '^Tovik Dicewright$' | head -n 1)
[ -n "$win" ] || {
    echo "FAIL: no editor window"
    exit 1
}
eval "$(xdotool getwindowgeometry --shell "$win")" # X, Y of the host window
click() { xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1; }
move() { xdotool mousemove --sync $((X + $1)) $((Y + $2)); }
shot() { import -window root "$out/$1"; }
sleep 0.5
shot panel.png

# RANDOM: a new chain for the controller and, through the processed parameter changes, for the
# processor. The same modules may come up again, so a few presses are allowed.
before=$(last_chain controller)
changed=0
for _ in 1 2 3 4; do
    m=$(mark)
    click 480 150
    if wait_for "$m" "^processor chain: "; then
        changed=1
        break
    fi
done
after=$(last_chain controller)
if [ $changed = 1 ] && [ "$before" != "$after" ] && [ "$(last_chain processor)" = "$after" ]; then
    pass "RANDOM: $before -> $after (processor: $(last_chain processor))"
else
    fail "RANDOM did not change the chains ($before -> $after, processor $(last_chain processor))"
fi

# Undo with Ctrl+Z returns to the chain before.
m=$(mark)
xdotool key ctrl+z
if wait_for "$m" "^controller chain: " && [ "$(last_chain controller)" = "$before" ]; then
    pass "Ctrl+Z: back to $before"
else
    fail "Ctrl+Z did not return to $before (now $(last_chain controller))"
fi

# The module picker of slot 0: its name strip, the SPACE submenu, REVERB.
m=$(mark)
click 300 504
sleep 0.4
# Root items are 22 units from 4 below the top (517); SPACE is the sixth.
move 140 642
sleep 0.4
shot picker-menu.png
# The submenu opens at the root's right edge (92 + 128 - 2) with REVERB level with SPACE.
move 200 642
move 260 642
sleep 0.2
xdotool click 1
# The log names a chain when its modules change, and slot 0 may have held a reverb already.
reverb_first() {
    for _ in $(seq 100); do
        case "$(last_chain processor)" in REVERB*) return 0 ;; esac
        sleep 0.1
    done
    return 1
}
if wait_for "$m" "^edit p 7 0.35294" && reverb_first; then
    pass "picker: REVERB in slot 0 ($(last_chain processor))"
else
    fail "the picker did not put REVERB into slot 0"
    tail -n +"$((m + 1))" "$log" | head -n 20
fi

# INTENSITY drag: one gesture for parameter 1.
m=$(mark)
move 300 426
xdotool mousedown 1
for x in 350 420 500 640; do
    move "$x" 426
    sleep 0.1
done
xdotool mouseup 1
wait_for "$m" "^edit e 1$"
gesture=$(tail -n +"$((m + 1))" "$log" | grep "^edit [bpe] 1\b" | awk '{print $2}' | tr -d '\n')
if [[ $gesture =~ ^bp{2,}e$ ]]; then
    pass "INTENSITY drag: $gesture"
else
    fail "INTENSITY drag reached the host as '$gesture'"
fi

# A preset name typed after NAME and saved with Enter.
click 790 887
sleep 0.2
xdotool type --delay 30 "E2E Loop"
xdotool key Return
for _ in $(seq 50); do
    grep -q "^preset E2E Loop" "$TOVIK_PRESET_DIR/presets.txt" 2>/dev/null && break
    sleep 0.1
done
if grep -q "^preset E2E Loop" "$TOVIK_PRESET_DIR/presets.txt" 2>/dev/null; then
    pass "preset saved as E2E Loop"
else
    fail "no preset E2E Loop in presets.txt"
fi

# The UI-scale menu, looked at and dismissed with Escape.
click 790 36
sleep 0.4
move 790 130
sleep 0.2
shot scale-menu.png
xdotool key Escape
sleep 0.2

# The browser: open it, audition the second card.
click 850 360
sleep 0.4
shot browser.png
m=$(mark)
click 600 470
if wait_for "$m" "^edit p 3 "; then
    pass "browser card auditioned"
else
    fail "the browser card did not audition"
fi
sleep 0.4
shot browser-audition.png
click 880 370 # CLOSE

# MORPH: a drag along its slider reaches the host as one gesture of parameter 71, and the
# processor's state then holds MORPH where the drag let go, with a target beside the sound.
last_morph() { grep "^processor morph: " "$log" | tail -n 1 | sed "s/^processor morph: //"; }
m=$(mark)
move 540 391
xdotool mousedown 1
for x in 570 600 620; do
    move "$x" 391
    sleep 0.1
done
xdotool mouseup 1
wait_for "$m" "^edit e 71$"
gesture=$(tail -n +"$((m + 1))" "$log" | grep "^edit [bpe] 71\b" | awk '{print $2}' | tr -d '\n')
wait_for "$m" "^processor morph: 0\.7"
read -r morph _ sound _ target _ <<<"$(last_morph)"
# (620 - 524) / 130: where the pointer let go on the slider.
if [[ $gesture =~ ^bp{2,}e$ ]] && [[ $morph == 0.738 ]] && [ "$target" != none ] && [ "$target" != "$sound" ]; then
    pass "MORPH drag: $gesture, the processor at $morph from $sound to $target"
else
    fail "MORPH drag reached the host as '$gesture', the processor says '$(last_morph)'"
fi
shot morph.png

# SWAP: the target plays and the sound becomes the target; MORPH stays.
m=$(mark)
click 906 391
if wait_for "$m" "^processor morph: $morph sound $target target $sound "; then
    pass "SWAP: now $target, towards $sound, MORPH still $morph"
else
    fail "SWAP did not trade $sound and $target (the processor says '$(last_morph)')"
fi

# MORPH TO on the browser's first two cards (the third plays, and has none): each makes its
# sound the target, seed and chain, and the sound stays.
click 850 360
sleep 0.4
read -r _ _ sound _ <<<"$(last_morph)"
targets=()
for at in "421 481" "869 481"; do
    m=$(mark)
    # shellcheck disable=SC2086 # x and y
    click $at
    wait_for "$m" "^processor morph: $morph sound $sound target " || true
    read -r _ _ now _ target <<<"$(last_morph)"
    [ "$now" = "$sound" ] && targets+=("$target")
done
if [ "${#targets[@]}" = 2 ] && [ "${targets[0]}" != "${targets[1]}" ]; then
    pass "MORPH TO: '${targets[0]}', then '${targets[1]}', for $sound"
else
    fail "MORPH TO gave targets '${targets[*]}' for $sound"
fi
shot browser-morph-to.png
click 880 370 # CLOSE

# DETAILS asks the host for the shorter window.
m=$(mark)
click 850 427
if wait_for "$m" "^editor size: 960x780"; then
    pass "DETAILS: the host resized the editor to 960x780"
else
    fail "DETAILS did not resize the editor"
fi
sleep 0.4
shot details-hidden.png

echo "screenshots in $out"
if [ $failures -eq 0 ]; then
    echo "PASS"
    exit 0
fi
echo "$failures step(s) failed"
exit 1
