#!/usr/bin/env bash
# Starts tavelle in a private home and checks that it exits 0 and leaves its launch log.
set -euo pipefail
exe="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/tmp"
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" TMPDIR="$home/tmp" "$exe"
logs="$home/data/Tavelle/NorvaneMac/logs"
test -s "$logs/latest.log" || { echo "no latest.log in $logs"; exit 1; }
ls "$logs"/launch-*.log >/dev/null || { echo "no launch file in $logs"; exit 1; }
grep -q '\[LAUNCH\] started' "$logs/latest.log" || { echo "launch line missing"; cat "$logs/latest.log"; exit 1; }
echo "launch log ok"
