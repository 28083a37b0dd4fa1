#!/usr/bin/env bash
# Installs the Debian 12 packages this project builds, tests and renders with.
# Idempotent: does nothing when everything is present. apt-get runs as root,
# else through sudo.  `--check` only lists what is missing (exit 1 if anything is).
set -euo pipefail

packages=(
  # build
  build-essential cmake make pkg-config g++ clang clang-format libclang-rt-14-dev
  # VST 3 interface headers (pluginterfaces/) ship inside the JUCE module sources
  juce-modules-source-data
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev valgrind python3
  # render tool
  libsndfile1-dev
  # editor
  libcairo2-dev libx11-dev libfreetype-dev libfontconfig-dev fonts-inter fonts-dejavu-core
  # real hosts and window tests
  ardour juce-modules-source xvfb xauth x11-utils xdotool imagemagick libxtst-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "install-deps: missing ${missing[*]}"
[ "${1:-}" = --check ] && exit 1

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "install-deps: not root and no sudo; as root run: apt-get install ${missing[*]}" >&2
  exit 1
fi
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y --no-install-recommends "${missing[@]}"
