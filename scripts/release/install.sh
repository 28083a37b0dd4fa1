#!/usr/bin/env bash
# Installs Tovik Dicewright from this folder (the release tarball).
#
#   ./install.sh            for you:        ~/.vst3, ~/.lv2, ~/.local/bin
#   sudo ./install.sh --system   for everyone:  /usr/lib/vst3, /usr/lib/lv2, /usr/bin
#
# Every file and folder it makes is listed in a manifest (~/.local/share/tovik-dicewright/ or
# /var/lib/tovik-dicewright/), which uninstall.sh reads to remove exactly those and nothing
# else. Installing again replaces what the previous install put there. A plug-in or program of
# the same name that this script did not install (a build's `make install`, the .deb) is left
# alone unless --force is given, which replaces it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
system=0
force=0
for arg in "$@"; do
  case "$arg" in
  --system) system=1 ;;
  --force) force=1 ;;
  -h | --help)
    sed -n '2,12s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
  *)
    echo "install.sh: unknown option $arg (--system, --force)" >&2
    exit 2
    ;;
  esac
done

if [ "$system" = 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install.sh: --system writes to /usr; run it as root (sudo $0 --system)" >&2
    exit 1
  fi
  vst3_dir=/usr/lib/vst3
  lv2_dir=/usr/lib/lv2
  bin_dir=/usr/bin
  manifest=/var/lib/tovik-dicewright/installed-files
else
  if [ -z "${HOME:-}" ]; then
    echo "install.sh: HOME is not set" >&2
    exit 1
  fi
  vst3_dir=$HOME/.vst3
  lv2_dir=$HOME/.lv2
  bin_dir=$HOME/.local/bin
  manifest=${XDG_DATA_HOME:-$HOME/.local/share}/tovik-dicewright/installed-files
fi

# What goes where: a source in this folder and the folder it is copied into.
items=()
for bundle in "$here"/vst3/*.vst3; do [ -d "$bundle" ] && items+=("$bundle|$vst3_dir"); done
for bundle in "$here"/lv2/*.lv2; do [ -d "$bundle" ] && items+=("$bundle|$lv2_dir"); done
for program in "$here"/bin/*; do [ -f "$program" ] && items+=("$program|$bin_dir"); done
if [ ${#items[@]} -eq 0 ]; then
  echo "install.sh: nothing to install beside $0" >&2
  exit 1
fi

# An earlier install from a release goes first, by its own manifest.
if [ -f "$manifest" ]; then
  echo "== Removing the earlier install listed in $manifest"
  if [ "$system" = 1 ]; then bash "$here/uninstall.sh" --system; else bash "$here/uninstall.sh"; fi
fi

# Anything still in the way was not installed from a release.
in_way=()
for item in "${items[@]}"; do
  target=${item#*|}/$(basename "${item%%|*}")
  if [ -e "$target" ] || [ -L "$target" ]; then in_way+=("$target"); fi
done
if [ ${#in_way[@]} -gt 0 ]; then
  if [ "$force" = 0 ]; then
    echo "install.sh: these exist and were not installed by this script:" >&2
    printf '  %s\n' "${in_way[@]}" >&2
    echo "remove them yourself, or run again with --force to replace them" >&2
    exit 1
  fi
  for target in "${in_way[@]}"; do
    echo "replacing $target (--force)"
    rm -rf -- "$target"
  done
fi

# Folders are listed when this install makes them, so that uninstall.sh removes only those.
manifest_lines=()
make_dir() {
  local dir=$1 missing=() d
  d=$dir
  while [ ! -d "$d" ]; do
    missing=("$d" ${missing[@]+"${missing[@]}"})
    d=$(dirname "$d")
  done
  for d in ${missing[@]+"${missing[@]}"}; do
    mkdir -m 755 "$d"
    manifest_lines+=("dir $d")
  done
}

make_dir "$(dirname "$manifest")"
for item in "${items[@]}"; do
  source=${item%%|*}
  dest_dir=${item#*|}
  target=$dest_dir/$(basename "$source")
  make_dir "$dest_dir"
  cp -R --no-preserve=ownership -- "$source" "$target"
  # Readable and runnable by everyone whatever the umask: hosts may run as another user.
  chmod -R u+rwX,go+rX,go-w -- "$target"
  count=0
  if [ -d "$target" ]; then
    while IFS= read -r -d '' path; do
      if [ -d "$path" ]; then manifest_lines+=("dir $path"); else manifest_lines+=("file $path"); count=$((count + 1)); fi
    done < <(find "$target" -print0)
    echo "copied $(basename "$source") -> $target ($count files)"
  else
    manifest_lines+=("file $target")
    echo "copied $(basename "$source") -> $target"
  fi
done
printf '%s\n' "${manifest_lines[@]}" >"$manifest"
if [ "$system" = 1 ]; then how="uninstall.sh --system"; else how="uninstall.sh"; fi
echo "listed in $manifest ($how removes exactly these)"

case ":$PATH:" in
*":$bin_dir:"*) ;;
*) echo "note: $bin_dir is not on your PATH; run the tools as $bin_dir/dicewright-render" ;;
esac
echo "Rescan plug-ins in your host to find Tovik Dicewright."
