#!/usr/bin/env bash
# The release from a Release build (`make package`):
#   DIST/tovik-dicewright-VERSION-linux-x86_64.tar.gz   bundles, tools, guide, licence,
#                                                       install.sh and uninstall.sh
#   DIST/tovik-dicewright_VERSION_amd64.deb             the same under /usr, Depends computed
#                                                       from the binaries (dpkg-shlibdeps)
# VERSION is the one project() sets. The .deb is linted with lintian when it is installed;
# an error fails the package.
#
#   scripts/package.sh [BUILD] [DIST]        (defaults: build, dist)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
dist=${2:-dist}
product="Tovik Dicewright"
package=tovik-dicewright

fail() {
  echo "package: $*" >&2
  exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[ -n "$version" ] || fail "no configured build in $build/ (make build first)"
vst3=$build/$product.vst3
# The LV2 bundle joins the release once the build makes one.
lv2=$build/$product.lv2
programs=("$build/tools/dicewright-render" "$build/tools/dicewright-editor")
[ -f "$vst3/Contents/x86_64-linux/$product.so" ] || fail "no plug-in bundle in $vst3"
for program in "${programs[@]}"; do [ -x "$program" ] || fail "missing $program"; done
shown=$("$build/tools/dicewright-render" --version)
case "$shown" in
*"$version"*) ;;
*) fail "the render tool says \"$shown\", the build is $version: rebuild" ;;
esac
for tool in dpkg-deb dpkg-shlibdeps strip; do
  command -v "$tool" >/dev/null || fail "$tool not found (make deps installs it)"
done

# Who makes it, from the same place the plug-in's factory reads it.
product_info=src/shell/ProductInfo.h
field() { sed -n "s/.*$1 = \"\\(.*\\)\";/\\1/p" "$product_info"; }
vendor=$(field kVendor)
vendor_email=$(field kVendorEmail)
homepage=$(field kVendorUrl)
[ -n "$vendor" ] && [ -n "$vendor_email" ] && [ -n "$homepage" ] || fail "vendor fields not found in $product_info"
maintainer="$vendor <$vendor_email>"
# The release's date is its commit's, so the same commit packs the same files.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
release_date=$(date -u -R -d "@$SOURCE_DATE_EPOCH")

umask 022
stage=$(mktemp -d /tmp/tovik-package.XXXXXX)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$dist"

# Copies a bundle or program into DEST, stripped as Debian strips (symbols the loader needs stay).
copy_bundle() {
  cp -R --no-preserve=mode,ownership "$1" "$2/"
  local copied
  copied=$2/$(basename "$1")
  find "$copied" -type d -exec chmod 755 {} +
  find "$copied" -type f -exec chmod 644 {} +
  find "$copied" -type f -name '*.so' -exec strip --strip-unneeded --remove-section=.comment --remove-section=.note {} +
}
copy_program() {
  install -m 755 "$1" "$2/"
  strip --remove-section=.comment --remove-section=.note "$2/$(basename "$1")"
}

# The copyright notice; $1 is where the GPL's text is.
copyright() {
  cat <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: $product
Upstream-Contact: $maintainer
Source: $homepage

Files: *
Copyright: $vendor
License: GPL-3+

Files: */Inter-*.otf
Copyright: 2016-2022 The Inter Project Authors <rasmus@notion.se>
License: OFL-1.1
Comment: The editor's typeface, Inter, travels inside the plug-in bundle.

License: GPL-3+
 This program is free software: you can redistribute it and/or modify
 it under the terms of the GNU General Public License as published by
 the Free Software Foundation, either version 3 of the License, or
 (at your option) any later version.
 .
 This program is distributed in the hope that it will be useful,
 but WITHOUT ANY WARRANTY; without even the implied warranty of
 MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the
 GNU General Public License for more details.
 .
 $1
EOF
  ofl_license
}
# The font licence's text, as the Debian package of the font states it.
ofl_license() {
  local source=/usr/share/doc/fonts-inter/copyright
  [ -f "$source" ] || fail "$source not found (fonts-inter), the font's licence text"
  echo
  awk '/^License: OFL-1.1$/ { on = 1 } on && /^$/ { exit } on' "$source"
}

# --- the tarball -----------------------------------------------------------------------------
name=$package-$version-linux-x86_64
tree=$stage/tar/$name
mkdir -p "$tree/vst3" "$tree/bin" "$tree/doc"
copy_bundle "$vst3" "$tree/vst3"
if [ -d "$lv2" ]; then
  mkdir -p "$tree/lv2"
  copy_bundle "$lv2" "$tree/lv2"
fi
for program in "${programs[@]}"; do copy_program "$program" "$tree/bin"; done
install -m 644 docs/guide.md "$tree/doc/guide.md"
cp -R --no-preserve=mode,ownership docs/images "$tree/doc/images"
find "$tree/doc/images" -type f -exec chmod 644 {} +
install -m 644 LICENSE "$tree/LICENSE"
copyright "The full text of the GNU General Public License version 3 is in LICENSE." >"$tree/COPYRIGHT"
install -m 755 scripts/release/install.sh scripts/release/uninstall.sh "$tree/"
tarball=$dist/$name.tar.gz
tar -C "$stage/tar" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
  -cf - "$name" | gzip -n -9 >"$tarball.part"
mv "$tarball.part" "$tarball"
echo "== $tarball"
tar -tzvf "$tarball" | awk '{ size = $3; $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); printf "  %10s  %s\n", size, $0 }'

# --- the .deb --------------------------------------------------------------------------------
root=$stage/deb
doc=$root/usr/share/doc/$package
mkdir -p "$root/usr/lib/vst3" "$root/usr/bin" "$doc" "$root/DEBIAN"
copy_bundle "$vst3" "$root/usr/lib/vst3"
if [ -d "$lv2" ]; then
  mkdir -p "$root/usr/lib/lv2"
  copy_bundle "$lv2" "$root/usr/lib/lv2"
fi
for program in "${programs[@]}"; do copy_program "$program" "$root/usr/bin"; done
install -m 644 docs/guide.md "$doc/guide.md"
cp -R --no-preserve=mode,ownership docs/images "$doc/images"
find "$doc/images" -type f -exec chmod 644 {} +
copyright "On Debian systems, the complete text of the GNU General Public License version 3 can be
 found in \"/usr/share/common-licenses/GPL-3\"." >"$doc/copyright"
# A version without a Debian revision is a native package: its changelog is changelog.gz.
cat <<EOF | gzip -n -9 >"$doc/changelog.gz"
$package ($version) unstable; urgency=medium

  * Release $version.

 -- $maintainer  $release_date
EOF
chmod 644 "$doc/changelog.gz"
mkdir -p "$root/usr/share/man/man1"
for page in docs/man/*.1; do
  gzip -n -9 <"$page" >"$root/usr/share/man/man1/$(basename "$page").gz"
  chmod 644 "$root/usr/share/man/man1/$(basename "$page").gz"
done
# The bundle carries its typeface so that it looks the same wherever it is copied; the font
# package's copy is no substitute.
mkdir -p "$root/usr/share/lintian/overrides"
cat >"$root/usr/share/lintian/overrides/$package" <<EOF
# The editor's typeface travels inside the plug-in bundle, which is also copied by hand.
$package: duplicate-font-file also in (fonts-inter) [usr/lib/vst3/$product.vst3/Contents/Resources/*.otf]
EOF
chmod 644 "$root/usr/share/lintian/overrides/$package"

# Depends, from what the binaries need: dpkg-shlibdeps reads the package's control file, so it
# runs beside a stub of one.
shlib_dir=$stage/shlibdeps
mkdir -p "$shlib_dir/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: amd64\n' "$package" "$package" >"$shlib_dir/debian/control"
mapfile -d '' binaries < <(find "$root/usr" -type f \( -name '*.so' -o -perm -u+x \) -print0)
depends=$(cd "$shlib_dir" && dpkg-shlibdeps -O "${binaries[@]}" 2>"$stage/shlibdeps.log" |
  sed -n 's/^shlibs:Depends=//p') || {
  cat "$stage/shlibdeps.log" >&2
  fail "dpkg-shlibdeps failed"
}
[ -n "$depends" ] || fail "dpkg-shlibdeps found no dependencies"

installed_size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
formats="a VST 3 plug-in"
holds="the VST 3 plug-in (in /usr/lib/vst3)"
if [ -d "$lv2" ]; then
  formats="VST 3 and LV2 plug-ins"
  holds="the VST 3 and LV2 plug-ins (in /usr/lib/vst3 and /usr/lib/lv2)"
fi
cat >"$root/DEBIAN/control" <<EOF
Package: $package
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $depends
Section: sound
Priority: optional
Homepage: $homepage
Description: effect chains drawn from a seed, as $formats
 $product runs a track through a serial chain of up to six effect slots
 (chop, stutter, glitch, delay, tape stop, reverse, phaser, chorus,
 flanger, comb, ring mod, tremolo, auto pan, reverb, distortion,
 bitcrush, skew). A whole chain is derived from a 32-bit seed, a
 character and a chaos amount, so a sound is a few numbers; RANDOM draws
 a new one and crossfades it in.
 .
$(echo "The package holds $holds, dicewright-render, which renders audio files through the plug-in from the command line, and dicewright-editor, which opens the plug-in's editor without a host." | fold -s -w 72 | sed 's/ *$//; s/^/ /')
EOF
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
deb=$dist/${package}_${version}_amd64.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "== $deb"
echo "  Depends: $depends"

if command -v lintian >/dev/null; then
  echo "== lintian $deb"
  lintian --fail-on error "$deb" | sed 's/^/  /' || fail "lintian reports errors in $deb"
else
  echo "lintian not found (make deps installs it): the .deb is not linted"
fi
