#!/usr/bin/env bash
# The demo `make install` ends with: a drum loop rendered through the installed bundle with a
# few random chains (one per character) and two factory presets, written to a folder, with
# every render's sound added to a preset file there.
#
#   scripts/render-demo.sh RENDER-TOOL BUNDLE [FOLDER]      (FOLDER defaults to demo)
#
# DEMO_INPUT=loop.wav renders that file instead of the built-in drum loop.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 RENDER-TOOL BUNDLE [FOLDER]" >&2
  exit 2
fi
render=$1
bundle=$2
out=${3:-demo}
input=${DEMO_INPUT:--}

mkdir -p "$out"
# Only what an earlier demo made; anything else in the folder stays.
rm -f "$out"/drums-*.wav "$out"/preset-*.wav "$out"/drums.wav "$out/presets.txt"

run() { "$render" --bundle "$bundle" "$input" "$@" --save-preset "$out/presets.txt"; }

echo "== Rendering the demo into $out/ through $bundle"
"$render" --bundle "$bundle" "$input" "$out/drums.wav" --mix 0 >/dev/null 2>&1
echo "$out/drums.wav"
echo "  the loop itself, dry"
for character in rhythmic space destroy drift micro; do
  run "$out/drums.wav" --character "$character" --variations 1 --tail
done

# The first factory preset of two characters, by name.
mapfile -t presets < <("$render" --bundle "$bundle" --list-presets | awk '
  /^factory presets/ { factory = 1; next }
  /^$/ { factory = 0 }
  factory {
    name = substr($0, 3, 40); sub(/ +$/, "", name)
    character = substr($0, 45, 8); sub(/ +$/, "", character)
    if ((character == "space" || character == "drift") && !(character in seen)) { seen[character] = 1; print name }
  }')
for name in "${presets[@]}"; do
  slug=$(printf '%s' "$name" | tr 'A-Z ' 'a-z-' | tr -cd 'a-z0-9-')
  run "$out/preset-$slug.wav" --preset "$name"
done

count=$(find "$out" -maxdepth 1 \( -name 'drums*.wav' -o -name 'preset-*.wav' \) | wc -l)
echo "== Demo: $count files in $out/ ($out/drums.wav is the dry loop)."
echo "   $out/presets.txt holds every sound; add its blocks to your presets.txt to play them in the plug-in."
