#!/usr/bin/env bash
# Runs a test program on a private X server (2560x1600, so that every pixel of a 1.5-scale editor is on the screen),
# or skips (status 77) when Xvfb is not installed.
set -uo pipefail
if ! command -v xvfb-run >/dev/null 2>&1; then
	echo "SKIP: xvfb-run not found (Debian package xvfb, see scripts/install-deps.sh)"
	exit 77
fi
exec xvfb-run -a -s "-screen 0 2560x1600x24 -nolisten tcp" "$@"
