#!/usr/bin/env bash
# Runs one of the real-host tests in this folder on the built bundle, or skips (status 77) with
# a clear message when that host is not installed.
#   run-host-test.sh ardour|juce BUNDLE [PARAM=VALUE ...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
host=$1
bundle=$2
shift 2
case $host in
ardour)
	for tool in /usr/lib/ardour7/ardour-vst3-scanner ardour7-lua ardour7-export; do
		if ! command -v "$tool" >/dev/null 2>&1; then
			echo "SKIP: $tool not found (Debian package ardour, see scripts/install-deps.sh)"
			exit 77
		fi
	done
	exec bash "$here/ardour-test.sh" "$bundle" "Tovik Dicewright" 2 "Pink Noise" "$@"
	;;
juce)
	if [ ! -d /usr/share/juce/modules/juce_audio_processors ] || ! command -v cmake >/dev/null 2>&1; then
		echo "SKIP: JUCE module sources not found (Debian package juce-modules-source, see scripts/install-deps.sh)"
		exit 77
	fi
	SIGNAL=${SIGNAL:-noise} exec bash "$here/juce-test.sh" "$bundle" "$@"
	;;
*)
	echo "usage: run-host-test.sh ardour|juce BUNDLE [PARAM=VALUE ...]"
	exit 1
	;;
esac
