#!/usr/bin/env bash
# Removes what install.sh installed, by the manifest it wrote, and nothing else: files it
# copied, and folders it made once they are empty. Your presets and settings
# (~/.config/tovik-plugin/) are not touched.
#
#   ./uninstall.sh               what ./install.sh put into ~/.vst3, ~/.lv2, ~/.local/bin
#   sudo ./uninstall.sh --system   what ./install.sh --system put into /usr
set -euo pipefail

system=0
for arg in "$@"; do
  case "$arg" in
  --system) system=1 ;;
  -h | --help)
    sed -n '2,7s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
  *)
    echo "uninstall.sh: unknown option $arg (--system)" >&2
    exit 2
    ;;
  esac
done

if [ "$system" = 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "uninstall.sh: --system removes from /usr; run it as root (sudo $0 --system)" >&2
    exit 1
  fi
  manifest=/var/lib/tovik-dicewright/installed-files
else
  manifest=${XDG_DATA_HOME:-$HOME/.local/share}/tovik-dicewright/installed-files
fi
if [ ! -f "$manifest" ]; then
  echo "uninstall.sh: nothing to remove: no $manifest (install.sh writes it)"
  exit 0
fi

mapfile -t lines <"$manifest"
for line in "${lines[@]}"; do
  [ "${line%% *}" = file ] || continue
  path=${line#* }
  if [ -e "$path" ] || [ -L "$path" ]; then
    rm -f -- "$path"
    echo "removed $path"
  fi
done
# The files are gone: an interrupted run could start again from the manifest until here.
rm -f -- "$manifest"
# The manifest lists a folder before what is inside it: backwards, inner folders go first.
kept=0
for ((i = ${#lines[@]} - 1; i >= 0; i--)); do
  [ "${lines[i]%% *}" = dir ] || continue
  path=${lines[i]#* }
  [ -d "$path" ] || continue
  if rmdir -- "$path" 2>/dev/null; then
    echo "removed $path/"
  else
    echo "kept $path/: it holds files install.sh did not put there"
    kept=1
  fi
done
[ "$kept" = 0 ] || echo "uninstall.sh: done; the folders above still hold other files"
