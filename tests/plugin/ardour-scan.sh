#!/usr/bin/env bash
# Runs Ardour's VST 3 scanner (a host nobody here wrote) on the built bundle. The scanner exits
# 0 even when it cannot load a module, so its output decides.
set -uo pipefail
bundle="$1"
name="$2"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$scanner" ]; then
  echo "SKIP: $scanner not installed (Debian package ardour)"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/ardour-scan.XXXXXX")
trap 'rm -rf "$work"' EXIT
abs=$(realpath "$bundle")
# Fresh config and cache folders: the scan must not touch the user's Ardour setup.
output=$(XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" HOME="$work" \
  LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f -v "$abs" 2>&1)
status=$?
echo "$output"
if [ $status -ne 0 ]; then
  echo "FAIL: scanner exited with $status"
  exit 1
fi
if ! grep -q "Found Plugin: $name\$" <<<"$output"; then
  echo "FAIL: the scanner did not report \"Found Plugin: $name\""
  exit 1
fi
if grep -q '\[ERROR\]' <<<"$output"; then
  echo "FAIL: the scanner reported an error"
  exit 1
fi
echo "PASS"
