#!/usr/bin/env bash
# Renders the user guide's editor pictures into docs/images/ with the built editor's headless
# renderer (no X server, no host): `make guide-images`. Only the pictures the guide shows are
# kept in the repository; run this again when the panel's look changes.
set -euo pipefail
build=${1:-build}
editor="$build/tools/dicewright-editor"
out=docs/images
[ -x "$editor" ] || { echo "guide-images: $editor not built (make build)" >&2; exit 1; }
mkdir -p "$out"
# A preset folder of its own, so the pictures never show the user's presets.
presets=$(mktemp -d)
trap 'rm -rf "$presets"' EXIT
render() { TOVIK_PRESET_DIR="$presets" "$editor" --render-panel "$@"; }
render "$out/panel.png" --scale 1 --details 1 --character 0 --frame 12
render "$out/panel-compact.png" --scale 1 --details 0 --character 2 --frame 30 --morph 0.4
render "$out/preset-list.png" --scale 1 --details 0 --character 3 --frame 12 --popup 1
render "$out/browser.png" --scale 1 --details 1 --character 1 --frame 12 --browser 1
echo "guide-images: wrote $(ls "$out" | wc -l) pictures into $out"
