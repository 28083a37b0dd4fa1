# A clean Debian 12 system to try the release on, for scripts/package-check.sh and
# scripts/lean-install-check.sh (sourced; they run as root).
#
# The minimal root (debootstrap --variant=minbase, from deb.debian.org) is made once and kept as
# a tarball in ${XDG_CACHE_HOME:-~/.cache}/tovik-dicewright/; every check unpacks a fresh copy,
# so nothing one run installs is seen by the next. Packages downloaded inside a copy are kept
# beside the tarball and handed to the next copy, so a warm run downloads nothing twice.
#
#   debian_root_new DIR      unpack a fresh root into DIR (made when missing), /proc mounted
#   debian_root_run DIR CMD  run CMD as root inside it
#   debian_root_as DIR USER CMD   run CMD as USER, in USER's home, with a clean environment
#   debian_root_cleanup      unmount and delete every root made here (also on exit via trap)

debian_cache=${TOVIK_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tovik-dicewright}
debian_root_tarball=$debian_cache/bookworm-minbase.tar.gz
debian_mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
debian_roots=()

debian_root_base() {
  [ -f "$debian_root_tarball" ] && return 0
  command -v debootstrap >/dev/null || {
    echo "debootstrap not found (Debian package debootstrap; make deps installs it)" >&2
    return 1
  }
  mkdir -p "$debian_cache"
  local tmp=$debian_cache/bootstrap.tmp
  rm -rf --one-file-system "$tmp"
  echo "== Making a minimal Debian 12 root (debootstrap --variant=minbase, once; cached in $debian_cache)"
  debootstrap --variant=minbase bookworm "$tmp" "$debian_mirror" >"$debian_cache/debootstrap.log" 2>&1 || {
    tail -n 20 "$debian_cache/debootstrap.log" >&2
    return 1
  }
  # As a fresh install has them: the point releases' updates and the security archive.
  cat >"$tmp/etc/apt/sources.list" <<EOF
deb $debian_mirror bookworm main
deb $debian_mirror bookworm-updates main
deb http://security.debian.org/debian-security bookworm-security main
EOF
  # No service may start inside the root.
  printf '#!/bin/sh\nexit 101\n' >"$tmp/usr/sbin/policy-rc.d"
  chmod 755 "$tmp/usr/sbin/policy-rc.d"
  chroot "$tmp" apt-get clean
  tar -C "$tmp" -czf "$debian_root_tarball.part" .
  mv "$debian_root_tarball.part" "$debian_root_tarball"
  rm -rf --one-file-system "$tmp"
}

debian_root_new() {
  local dir=$1
  debian_root_base
  mkdir -p "$dir"
  debian_roots+=("$dir")
  tar -C "$dir" -xzf "$debian_root_tarball"
  cp /etc/resolv.conf "$dir/etc/resolv.conf"
  # dpkg's log terminal needs /dev/pts, which is not mounted.
  echo 'Dpkg::Use-Pty "0";' >"$dir/etc/apt/apt.conf.d/90no-pty"
  mkdir -p "$debian_cache/debs"
  find "$debian_cache/debs" -name '*.deb' -exec cp -t "$dir/var/cache/apt/archives/" {} +
  # The render tool finds its bundle through /proc/self/exe, and apt's scripts expect /proc.
  # /dev comes from the tarball (debootstrap made its nodes), so the host's is never mounted.
  mount -t proc proc "$dir/proc"
}

debian_root_run() {
  local dir=$1
  shift
  chroot "$dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive /bin/bash -c "$*"
}

debian_root_as() {
  local dir=$1 user=$2
  shift 2
  chroot --userspec="$user:$user" "$dir" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin \
    HOME="/home/$user" USER="$user" LANG=C.UTF-8 /bin/bash -c "cd && $*"
}

# Keeps what apt downloaded in a root for the next one.
debian_root_keep_debs() {
  local dir=$1
  mkdir -p "$debian_cache/debs"
  find "$dir/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -n -t "$debian_cache/debs/" {} +
}

debian_root_cleanup() {
  local dir
  for dir in ${debian_roots[@]+"${debian_roots[@]}"}; do
    if mountpoint -q "$dir/proc"; then umount "$dir/proc" || umount -l "$dir/proc"; fi
    # Never delete through a mount point into the host.
    if ! mountpoint -q "$dir/proc"; then rm -rf --one-file-system "$dir"; fi
  done
  debian_roots=()
}
