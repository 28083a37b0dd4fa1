#!/usr/bin/env bash
# The VST 3 SDK's validator on the built bundle: its conformance suite, loaded through the SDK's
# own hosting code. Every test must pass.
#
#   sdk-validator-test.sh SDK_TOOLS_DIR BUNDLE [-e]
#
# -e runs the extensive suite. Skips (status 77) when SDK_TOOLS_DIR/validator is missing.
set -uo pipefail

validator=$1/validator
bundle=$2
shift 2

if [ ! -x "$validator" ]; then
    echo "SKIP: no VST 3 SDK validator at $validator (it comes with ../shared/tools/vst3sdk)"
    exit 77
fi
log=$(mktemp /tmp/tovik-validator-XXXXXX)
trap 'rm -f "$log"' EXIT
"$validator" "$@" "$bundle" >"$log" 2>&1
rc=$?
result=$(grep '^Result: ' "$log" | tail -n 1)
if [ $rc -eq 0 ] && [[ $result =~ ^Result:\ [0-9]+\ tests\ passed,\ 0\ tests\ failed ]]; then
    echo "ok: validator $*: ${result#Result: }"
    exit 0
fi
# The failed tests and what they said.
grep -n -i -B2 -A2 'failed\|error' "$log" | head -n 200
echo "FAIL: validator $* exited with status $rc (${result:-no result line})"
exit 1
