#!/usr/bin/env bash
# Instructions per stereo frame, counted by callgrind: a gauge that does not move with the load
# of the machine, beside the timings of `make bench-peers`. Only the processing is counted (our
# chain work, or the peer plug-ins' run calls), not the test signal nor the runner, over the
# warm-up and the timed part alike.
#
# Usage: scripts/bench-callgrind.sh CASE...
#   CASE = a slot-runner case (module:delay:defaults, chain:3:1, ...)
#        | peer:STAGE[;STAGE...] (peer-run stages, e.g. peer:http://drobilla.net/plugins/mda/Delay)
# Knobs: BUILD (build-bench, as `make bench-peers` leaves it), or SLOTRUN and PEERRUN one by one,
#        SECS (1: seconds of signal after 0.2 s of warm-up). Prints "case instructions-per-frame".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
slotrun=${SLOTRUN:-$build/tools/dicewright-slotrun}
peerrun=${PEERRUN:-$build/peers/peer-run}
secs=${SECS:-1}
warmup=0.2
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Frames either runner processes: whole blocks of warm-up and of timed signal.
frames=$(python3 -c "b=512; r=48000; print(int($warmup*r)//b*b + int($secs*r)//b*b)")
for case in "$@"; do
  if [ "${case#peer:}" != "$case" ]; then
    IFS=';' read -r -a stages <<<"${case#peer:}"
    cmd=("$peerrun" -s "$secs" -w "$warmup" "${stages[@]}")
    toggle='runStages'
  else
    cmd=("$slotrun" -s "$secs" -w "$warmup" "$case")
    toggle='tovik::Engine::runChain*'
  fi
  [ -x "${cmd[0]}" ] || { echo "no runner at ${cmd[0]} (set SLOTRUN / PEERRUN)" >&2; exit 2; }
  valgrind --tool=callgrind --callgrind-out-file="$tmp/out" --collect-atstart=no \
    --toggle-collect="$toggle" "${cmd[@]}" >/dev/null 2>"$tmp/log" || { tail -5 "$tmp/log" >&2; exit 1; }
  ir=$(callgrind_annotate "$tmp/out" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1; exit}')
  python3 -c "print('$case', round(${ir:-0} / $frames, 1))"
done
