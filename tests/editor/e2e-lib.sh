# Sourced by the editor's xdotool tests: the tally of checks, and the cleanup that stops the
# host process ($pid) and removes the work folder ($work) unless KEEP=1.

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

cleanup() {
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    [ "${KEEP:-0}" = 1 ] && echo "kept $work" || rm -rf "$work"
}
