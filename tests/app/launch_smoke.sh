#!/usr/bin/env bash
# The MCP server mode needs no display and ends with status 0 at the end of
# its input; the windowed program starts offscreen, writes its launch log
# and makes its data folder.
set -euo pipefail
exe="$1"
home="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$home"' EXIT
mkdir -p "$home/tmp"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" TMPDIR="$home/tmp"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" --mcp-stdio </dev/null || { echo "--mcp-stdio failed"; exit 1; }
reply="$(printf '{"jsonrpc":"2.0","id":3,"method":"tools/list"}\n' | env -u DISPLAY "$exe" --mcp-stdio 2>/dev/null)"
echo "$reply" | grep -q '"id":3' || { echo "no reply: $reply"; exit 1; }
# The catalog answers without the editor running: tools/list needs no app.
echo "$reply" | grep -q '"tools":\[{' || { echo "no tool catalog: $reply"; exit 1; }

QT_QPA_PLATFORM=offscreen "$exe" >"$home/run.log" 2>&1 & pid=$!
logs="$home/data/Tavelle/NorvaneMac/logs"
for _ in $(seq 1 300); do [ -d "$home/data/Tavelle/NorvData/EditorPref" ] && break; sleep 0.1; done
# The launch line is written a moment after the data folder appears; on a
# loaded machine that moment can be long, so wait for the line itself.
for _ in $(seq 1 300); do grep -qs '\[INFO\] launch' "$logs/latest.log" && break; sleep 0.1; done
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
test -s "$logs/latest.log" || { echo "no latest.log in $logs"; cat "$home/run.log"; exit 1; }
grep -q '\[INFO\] launch' "$logs/latest.log" || { echo "launch line missing"; cat "$logs/latest.log"; exit 1; }
echo "launch ok"
