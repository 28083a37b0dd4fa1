#!/usr/bin/env bash
# The VST 3 SDK's example host (editorhost) opens the editor of the built bundle on a private X
# server; xdotool opens and closes both pop-up menus (the UI-scale menu and the module picker) by
# Escape, by a click outside and by a pick, then closes the host's window. The host's run loop
# walks its list of file descriptors while it calls their handlers, so a handler that a menu
# registers or unregisters from inside a callback takes the host down. The host must exit 0.
#
#   sdk-editorhost-e2e.sh SDK_TOOLS_DIR BUNDLE
#
# Skips (status 77) when SDK_TOOLS_DIR/editorhost or the X tools are missing.
set -uo pipefail

tools=$1
bundle=$2
host=$tools/editorhost

if [ ! -x "$host" ]; then
    echo "SKIP: no VST 3 SDK editorhost at $host (it comes with ../shared/tools/vst3sdk)"
    exit 77
fi
for tool in xvfb-run xdotool xprop python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool not found (see scripts/install-deps.sh)"
        exit 77
    fi
done
if [ -z "${TOVIK_SDK_HOST_DISPLAY:-}" ]; then
    # -noreset: editorhost only asks for an _XEMBED_INFO atom that exists already, and a server
    # that resets when its last client leaves forgets the one made below.
    exec xvfb-run -a -s "-screen 0 1600x1200x24 -noreset -nolisten tcp" env TOVIK_SDK_HOST_DISPLAY=1 \
        bash "$0" "$@"
fi
xprop -root -f _XEMBED_INFO 32c -set _XEMBED_INFO 0

work=$(mktemp -d /tmp/tovik-sdk-host-XXXXXX)
mkdir -p "$work/presets"
export TOVIK_PRESET_DIR=$work/presets
# Scale 1 with the details shown: the panel's logical units are the window's pixels.
echo "1 1" >"$TOVIK_PRESET_DIR/ui-scale.txt"
log=$work/host.log

"$host" "$bundle" >"$log" 2>&1 &
pid=$!
# shellcheck source=e2e-lib.sh
source "$(dirname "$0")/e2e-lib.sh"
trap cleanup EXIT

win=
for _ in $(seq 100); do
    win=$(xdotool search --name '^Tovik Dicewright$' 2>/dev/null | head -n 1)
    [ -n "$win" ] && break
    sleep 0.1
done
if [ -z "$win" ]; then
    cat "$log"
    echo "FAIL: editorhost showed no editor"
    exit 1
fi
eval "$(xdotool getwindowgeometry --shell "$win")" # X, Y of the editor's window
# No --sync: while a menu holds the pointer it can wait for seconds.
move() { xdotool mousemove $((X + $1)) $((Y + $2)); }
click() {
    move "$1" "$2"
    sleep 0.1
    xdotool click 1
}
# Waits (at most 2 s) until the pop-up menu's window is there (-n) or gone (-z).
menu_is() {
    for _ in $(seq 40); do
        [ "$1" "$(xdotool search --name '^Tovik Dicewright menu$' 2>/dev/null)" ] && return 0
        sleep 0.05
    done
    return 1
}
menu_shown() { menu_is -n; }
menu_gone() { menu_is -z; }
alive() { kill -0 "$pid" 2>/dev/null; }
# What a window manager's close button does: WM_DELETE_WINDOW to the window (xdotool has no
# command for it; destroying the window instead ends the host with an X error).
close_window() {
    python3 - "$1" <<'EOF'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("no display")
e = Event()
e.xclient.type = 33  # ClientMessage
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, e.xclient.window, 0, 0, ctypes.byref(e))
x.XCloseDisplay(d)
EOF
}
# The host attaches the editor a moment after its window appears.
sleep 2
# Focus follows the pointer into the editor before the first press counts.
move 480 760
sleep 0.3

# Opens a menu with a click at (x, y), closes it as told and checks the host survived.
#   try NAME X Y escape | outside | pick:X1,Y1[;X2,Y2...]
try() {
    local name=$1 x=$2 y=$3 how=$4
    if ! alive; then
        fail "$name ($how): the host was gone before the step"
        return
    fi
    click "$x" "$y"
    if ! menu_shown; then
        if ! alive; then
            wait "$pid"
            fail "$name: editorhost ended with status $? while the menu opened"
            return
        fi
        # A press can go to the host while it hands the editor the keyboard focus.
        click "$x" "$y"
        if ! menu_shown; then
            fail "$name did not open"
            return
        fi
    fi
    sleep 0.2
    case $how in
    escape) xdotool key Escape ;;
    outside) click 480 760 ;;
    pick:*)
        local path=${how#pick:} point
        IFS=';' read -ra points <<<"$path"
        for point in "${points[@]}"; do
            move "${point%,*}" "${point#*,}"
            sleep 0.2
        done
        xdotool click 1
        ;;
    esac
    if ! menu_gone; then
        fail "$name ($how): the menu stayed open"
        xdotool key Escape
    fi
    # A crash in the host's run loop shows within a few of its rounds.
    sleep 0.5
    if alive; then
        pass "$name closed by ${how%%:*}"
    else
        wait "$pid"
        fail "$name closed by ${how%%:*}: editorhost ended with status $?"
        cat "$log"
    fi
}

# The module picker of slot 0 from its name strip; the pick goes through the SPACE submenu to
# REVERB, as a user's pointer does.
for how in escape outside "pick:140,642;200,642;260,642"; do
    try "module picker" 300 504 "$how"
done
# The UI-scale menu last: its pick (75 %, the first item) has the host resize the window.
for how in escape outside "pick:812,65"; do
    try "UI-scale menu" 790 36 "$how"
done
if [ "$(cat "$TOVIK_PRESET_DIR/ui-scale.txt")" = "0.75 1" ]; then
    pass "the pick reached the editor (ui-scale.txt holds 0.75)"
else
    fail "the pick of 75 % did not reach the editor (ui-scale.txt: $(cat "$TOVIK_PRESET_DIR/ui-scale.txt"))"
fi

if alive; then
    host_win=$(xdotool search --name '^Editor$' 2>/dev/null | head -n 1)
    if [ -n "$host_win" ]; then
        close_window "$host_win"
    else
        fail "no host window to close"
    fi
    status=
    for _ in $(seq 100); do
        if ! alive; then
            wait "$pid"
            status=$?
            break
        fi
        sleep 0.1
    done
    if [ "$status" = 0 ]; then
        pass "the host closed with status 0"
    elif [ -n "$status" ]; then
        fail "the host ended with status $status"
        cat "$log"
    else
        fail "the host did not close its window"
    fi
fi

if [ $failures -eq 0 ]; then
    echo "PASS"
    exit 0
fi
echo "$failures step(s) failed"
exit 1
