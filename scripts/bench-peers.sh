#!/usr/bin/env bash
# `make bench-peers`: installs the peer LV2 packages when missing (Debian, needs root), builds
# the peer runner and our slot runner, and prints the side-by-side table. Not part of
# `make test`. Knobs: ROUNDS, SECS, SEEDS, QUIET_LOAD, BEFORE_SLOTRUN (see bench-peers.py), BUILD
# (build-bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-$root/build-bench}

packages="lilv-utils liblilv-dev lv2-dev pkg-config gcc python3 mda-lv2 swh-lv2 calf-plugins guitarix-lv2
 invada-studio-plugins-lv2 dpf-plugins-lv2 zam-plugins"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "installing:$missing" >&2
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  $sudo apt-get update >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing >&2
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOVIK_BENCH=ON -DTOVIK_TESTS=OFF >&2
cmake --build "$build" --target dicewright-slotrun -j "$(nproc)" >&2
mkdir -p "$build/peers"
cc -O2 -std=c11 -o "$build/peers/peer-run" "$root/tools/peers/peer-run.c" \
  $(pkg-config --cflags --libs lilv-0) -lm >&2

SLOTRUN="$build/tools/dicewright-slotrun" PEERRUN="$build/peers/peer-run" python3 "$here/bench-peers.py"
