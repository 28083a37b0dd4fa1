#!/usr/bin/env bash
# `make install` as a newcomer runs it: a copy of this checkout (tracked and new files, no build
# folders) in a clean Debian 12 root, run by a user with sudo. Prints how many packages it
# brought in beside what the full developer set would bring, and fails when a test, host or
# release tool is among them or when the demo is missing.
#
#   scripts/lean-install-check.sh [REPORT-FILE]
#
# Runs as root (else through sudo). The root is the one scripts/package-check.sh uses.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "lean-install-check: needs root (chroot)" >&2; exit 1; }
  exec sudo --preserve-env=XDG_CACHE_HOME,TOVIK_CACHE_DIR bash "$0" "$@"
fi
report=${1:-}

. scripts/debian-root.sh
work=$(mktemp -d /tmp/tovik-lean-install.XXXXXX)
trap 'debian_root_cleanup; rm -rf --one-file-system "$work"' EXIT
trap 'exit 130' INT TERM
root=$work/root
user=musician

debian_root_new "$root"
# The newcomer has the source, make to run its Makefile, and sudo.
debian_root_run "$root" "apt-get update -qq && apt-get install -y -qq --no-install-recommends make sudo >/dev/null"
debian_root_run "$root" "useradd -m -s /bin/bash $user && echo '$user ALL=(ALL) NOPASSWD:ALL' >/etc/sudoers.d/$user"
# What was there before `make install`, make and sudo included.
debian_root_run "$root" "dpkg-query -W -f '\${Package}\n'" | sort >"$work/before"

src=$root/home/$user/tovik-dicewright
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard | tar --null -T - -c | tar -x -C "$src"
debian_root_run "$root" "chown -R $user:$user /home/$user"

echo "== make install in a clean Debian 12 root, as $user (with sudo)"
start=$(date +%s)
debian_root_as "$root" "$user" "cd tovik-dicewright && make install JOBS=$(nproc)" >"$work/install.log" 2>&1 &&
  status=0 || status=$?
grep -E '^(==|install-deps|installed)|Error|error:' "$work/install.log" || true
seconds=$(($(date +%s) - start))
if [ "$status" -ne 0 ]; then
  tail -n 40 "$work/install.log"
  echo "lean-install-check: make install failed (status $status)" >&2
  exit 1
fi

debian_root_run "$root" "dpkg-query -W -f '\${Package}\n'" | sort >"$work/after"
comm -13 "$work/before" "$work/after" >"$work/new"
new_count=$(wc -l <"$work/new")
# What the full set (`make test`) would have brought into the same clean root.
full=$(bash scripts/install-deps.sh --list all | tr '\n' ' ')
# Simulated in a second fresh root, so what make install added does not count as present.
debian_root_new "$work/root-full"
debian_root_run "$work/root-full" "apt-get update -qq"
full_count=$(debian_root_run "$work/root-full" "apt-get install -s --no-install-recommends $full" | grep -c '^Inst ')

# Test, host, benchmark, fuzz and release tools. (python3 is not among them: cairo's headers
# bring it, through GLib's.)
forbidden='^(googletest|libgtest-dev|libgmock-dev|libbenchmark.*|valgrind|clang.*|libclang.*|llvm.*|xvfb|xauth|x11-utils|xdotool|imagemagick.*|ardour.*|juce-modules-source|libxtst-dev|lintian|debootstrap|build-essential)$'
intruders=$(grep -E "$forbidden" "$work/new" || true)
demo=$(debian_root_as "$root" "$user" "ls tovik-dicewright/demo/*.wav 2>/dev/null | wc -l")
bundle_ok=$(debian_root_as "$root" "$user" "test -f '.vst3/Tovik Dicewright.vst3/Contents/x86_64-linux/Tovik Dicewright.so' && echo yes || echo no")

{
  echo "make install in a clean Debian 12 minbase root: ${seconds}s, $new_count packages installed"
  echo "(the full set for make test would install $full_count into the same clean root)"
  echo "bundle in ~/.vst3: $bundle_ok; demo files: $demo"
  echo "packages: $(tr '\n' ' ' <"$work/new")"
} | tee ${report:+"$report"}

if [ -n "$intruders" ]; then
  echo "lean-install-check: make install brought in test tools: $(echo "$intruders" | tr '\n' ' ')" >&2
  exit 1
fi
if [ "$bundle_ok" != yes ] || [ "$demo" -eq 0 ]; then
  echo "lean-install-check: the bundle or the demo is missing" >&2
  exit 1
fi
echo "lean-install-check: ok"
