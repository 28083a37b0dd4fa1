#!/usr/bin/env bash
# Proof from a clean system (`make package-check`): the release in DIST/ installed on a minimal
# Debian 12 root (scripts/debian-root.sh; made once with debootstrap, then reused):
#  1. the .deb through `apt-get install --no-install-recommends ./pkg.deb`, so only its declared
#     dependencies come in; every shipped binary checked with ldd (a missing library fails the
#     check by name); a file rendered through the installed VST 3 bundle with the installed
#     render tool; the editor's panel painted by the installed editor host; the LV2 bundle
#     loaded when the package has one; then `dpkg -r`, which has to leave nothing behind;
#  2. the tarball's install.sh run by a fresh user, the same checks from the home folder, and
#     uninstall.sh, which has to leave the home folder as it found it.
#
#   scripts/package-check.sh [DIST]        (default dist; runs as root, else through sudo)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "package-check: needs root (chroot)" >&2; exit 1; }
  exec sudo --preserve-env=XDG_CACHE_HOME,TOVIK_CACHE_DIR bash "$0" "$@"
fi
dist=${1:-dist}
product="Tovik Dicewright"

fail() {
  echo "package-check: FAILED: $*" >&2
  exit 1
}
one() {
  local matches=("$dist"/$1)
  [ ${#matches[@]} -eq 1 ] && [ -f "${matches[0]}" ] || fail "want exactly one $1 in $dist/ (make package)"
  echo "${matches[0]}"
}
deb=$(one 'tovik-dicewright_*_amd64.deb')
tarball=$(one 'tovik-dicewright-*-linux-x86_64.tar.gz')
version=$(dpkg-deb -f "$deb" Version)
tree=$(basename "$tarball" .tar.gz)

. scripts/debian-root.sh
start=$(date +%s)
work=$(mktemp -d /tmp/tovik-package-check.XXXXXX)
trap 'debian_root_cleanup; rm -rf --one-file-system "$work"' EXIT
trap 'exit 130' INT TERM
root=$work/root
debian_root_new "$root"
mkdir -p "$root/tmp/release"
cp "$deb" "$tarball" "$root/tmp/release/"
in_root() { debian_root_run "$root" "$@"; }

# Every ELF file under the folders given (inside the root), checked with the root's own ldd.
check_libraries() {
  local missing
  missing=$(in_root "find $* -type f \\( -name '*.so' -o -perm -u+x \\) -print0 |
      while IFS= read -r -d '' f; do
        [ \"\$(head -c 4 \"\$f\" | tr -d '\\177')\" = ELF ] || continue
        echo \"   ldd \$f\" >&2
        ldd \"\$f\" | sed -n \"s|^[[:space:]]*\\([^ ]*\\) => not found|\$f needs \\1, which is not installed|p\"
      done")
  [ -z "$missing" ] || fail "$(printf '\n%s' "$missing")"
}

# A render through BUNDLE (empty: the tool finds it) with RENDER, as USER (root when empty).
render_through() {
  local user=$1 render=$2 bundle=$3 out=$4
  local args="--seed 0x346D5E9B --character rhythmic --length 2"
  [ -z "$bundle" ] || args="--bundle '$bundle' $args"
  local command="'$render' - '$out' $args 2>&1 && test -s '$out'" log
  if [ -z "$user" ]; then log=$(in_root "$command"); else log=$(debian_root_as "$root" "$user" "$command"); fi ||
    fail "render through ${bundle:-the default bundle} with $render:
$log"
}

echo "== The .deb on a clean Debian 12 root: $(basename "$deb")"
in_root "apt-get update -qq"
in_root "dpkg-query -W -f '\${Package}\n'" | sort >"$work/before"
in_root "apt-get install -y -qq --no-install-recommends /tmp/release/$(basename "$deb") >/tmp/apt.log 2>&1" || {
  cat "$root/tmp/apt.log" >&2
  fail "apt-get could not install the .deb"
}
debian_root_keep_debs "$root"
in_root "dpkg-query -W -f '\${Package}\n'" | sort >"$work/after"
echo "   apt-get brought in $(comm -13 "$work/before" "$work/after" | wc -l) packages: $(comm -13 "$work/before" "$work/after" | tr '\n' ' ')"

check_libraries "/usr/lib/vst3/'$product.vst3'" /usr/bin/dicewright-render /usr/bin/dicewright-editor \
  "\$(test -d '/usr/lib/lv2/$product.lv2' && echo '/usr/lib/lv2/$product.lv2')"
shown=$(in_root "dicewright-render --version")
case "$shown" in *"$version"*) ;; *) fail "dicewright-render --version says \"$shown\", the package is $version" ;; esac
render_through "" /usr/bin/dicewright-render "/usr/lib/vst3/$product.vst3" /tmp/deb-render.wav
# Without --bundle the tool finds the bundle installed beside it.
render_through "" /usr/bin/dicewright-render "" /tmp/deb-render-default.wav
in_root "dicewright-editor --render-panel /tmp/panel.png --scale 1 >/dev/null && test -s /tmp/panel.png" ||
  fail "the installed editor host could not paint the panel"
echo "   rendered through /usr/lib/vst3/$product.vst3 with /usr/bin/dicewright-render; panel painted by dicewright-editor"

if in_root "test -d '/usr/lib/lv2/$product.lv2'"; then
  in_root "apt-get install -y -qq --no-install-recommends lilv-utils >/dev/null 2>&1" || fail "could not install lilv-utils"
  uri=$(in_root "lv2ls" | grep -i dicewright | head -n 1) || true
  [ -n "$uri" ] || fail "lv2ls does not list the LV2 bundle in /usr/lib/lv2"
  in_root "lv2info '$uri' >/dev/null" || fail "lv2info cannot load $uri"
  echo "   LV2: $uri loads (lv2info)"
else
  echo "   LV2: the package has no LV2 bundle; skipped"
fi

# Every file and every folder of its own the package put there has to go with it.
in_root "dpkg -L tovik-dicewright >/tmp/package-files"
in_root "dpkg -r tovik-dicewright >/dev/null"
left=$(in_root "while IFS= read -r f; do
    if [ -f \"\$f\" ] || case \"\$f\" in *'$product'*|*tovik-dicewright*) [ -e \"\$f\" ];; *) false;; esac; then echo \"\$f\"; fi
  done </tmp/package-files")
[ -z "$left" ] || fail "dpkg -r left behind: $left"
echo "   dpkg -r removed every file and folder of the package (dpkg -L listed $(in_root "wc -l </tmp/package-files") paths)"

echo "== The tarball's install.sh as a new user: $(basename "$tarball")"
user=player
in_root "useradd -m -s /bin/bash $user && cp /tmp/release/$(basename "$tarball") /home/$user/ && chown $user:$user /home/$user/*.tar.gz"
# The plug-in keeps the user's presets in ~/.config, which is theirs and stays.
home_files() { debian_root_as "$root" "$user" "find . -path ./.config -prune -o -print | sort"; }
home_files >"$work/home-before"
debian_root_as "$root" "$user" "tar -xzf $(basename "$tarball") && ./$tree/install.sh" | sed 's/^/   /' ||
  fail "install.sh as $user"
check_libraries "'/home/$user/.vst3/$product.vst3'" "/home/$user/.local/bin"
render_through "$user" ".local/bin/dicewright-render" "" user-render.wav
render_through "$user" ".local/bin/dicewright-render" "/home/$user/.vst3/$product.vst3" user-render-bundle.wav
debian_root_as "$root" "$user" ".local/bin/dicewright-editor --render-panel panel.png --scale 2 >/dev/null && test -s panel.png" ||
  fail "the editor host in ~/.local/bin could not paint the panel"
echo "   rendered through ~/.vst3/$product.vst3 with ~/.local/bin/dicewright-render; panel painted by dicewright-editor"
debian_root_as "$root" "$user" "./$tree/uninstall.sh >/dev/null && rm -rf $tree user-render*.wav panel.png" ||
  fail "uninstall.sh as $user"
home_files >"$work/home-after"
diff -u "$work/home-before" "$work/home-after" >"$work/home.diff" || fail "uninstall.sh left the home folder changed:
$(cat "$work/home.diff")"
echo "   uninstall.sh left the home folder as it was"

echo "package-check: ok ($(($(date +%s) - start)) s)"
