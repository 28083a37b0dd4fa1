#!/usr/bin/env bash
# Installs the Debian 12 packages this project needs, in two sets:
#   install-deps.sh build   what building and playing need (`make install`)
#   install-deps.sh [all]   that, plus the test, host, benchmark, fuzz and release tools (`make test`)
# Idempotent: does nothing when everything is present. apt-get runs as root,
# else through sudo.  `--check` only lists what is missing (exit 1 if anything is);
# `--list` prints the set's packages, one a line.
set -euo pipefail

build_packages=(
  # compiler and build tools
  g++ make cmake pkg-config
  # VST 3 interface headers (pluginterfaces/) ship inside the JUCE module sources
  juce-modules-source-data
  # render tool
  libsndfile1-dev
  # editor: Inter is copied into the bundle; DejaVu is fontconfig's sans-serif fallback
  libcairo2-dev libx11-dev libfreetype-dev libfontconfig-dev fonts-inter fonts-dejavu-core
)
dev_packages=(
  # build extras: the layer check of the includes, the fuzz and sanitizer toolchain, the house style
  build-essential python3 clang clang-format libclang-rt-14-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev valgrind
  # real hosts, window tests and the soak's editor driving
  ardour juce-modules-source xvfb xauth x11-utils xdotool imagemagick libxtst-dev
  # release: the .deb (dpkg-shlibdeps, dpkg-deb), its lint and the clean-system check
  dpkg-dev lintian debootstrap
)

check=0
list=0
set_name=all
for arg in "$@"; do
  case "$arg" in
  --check) check=1 ;;
  --list) list=1 ;;
  build | all) set_name=$arg ;;
  *) echo "usage: $0 [--check|--list] [build|all]" >&2; exit 2 ;;
  esac
done

packages=("${build_packages[@]}")
[ "$set_name" = all ] && packages+=("${dev_packages[@]}")
if [ "$list" = 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "install-deps: missing ${missing[*]}"
[ "$check" = 1 ] && exit 1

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
