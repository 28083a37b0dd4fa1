#!/usr/bin/env bash
# Release check: the module exports exactly the entry points hosts call and nothing else of ours
# (anything more can clash with the host's or another plug-in's symbols).
set -euo pipefail
so="$1"
expected="ExitDll GetPluginFactory InitDll ModuleEntry ModuleExit TovikDicewrightForceSpectrumAnalysis TovikDicewrightSpectrumEditorCount TovikDicewrightSpectrumPublishCount TovikDicewrightSpectrumPublisher"
[ -f "$so" ] || { echo "no such module: $so"; exit 1; }
actual=$(nm -D --defined-only "$so" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exported symbols differ"
  echo "  expected: $expected"
  echo "  actual:   $actual"
  exit 1
fi
# No unique-global symbols either: the loader shares those between all modules in the process.
if readelf --dyn-syms -W "$so" | grep -q UNIQUE; then
  echo "module has STB_GNU_UNIQUE symbols:"
  readelf --dyn-syms -W "$so" | grep UNIQUE
  exit 1
fi
echo "exports ok: $actual"
