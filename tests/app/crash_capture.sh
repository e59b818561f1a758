#!/usr/bin/env bash
# A tavelle killed by SIGSEGV leaves pending_crash.txt in the signal form;
# the next launch reports it ("PREVIOUS-LAUNCH CRASH" in the log and the
# error window) and deletes it; an empty file stays.
set -euo pipefail
exe="$1"
home="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$home"' EXIT
mkdir -p "$home/tmp"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" TMPDIR="$home/tmp"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0:allow_user_segv_handler=1"
crash="$home/data/Tavelle/NorvaneMac/pending_crash.txt"
log="$home/data/Tavelle/NorvaneMac/logs/latest.log"

# The data folder appears after crash capture is installed.
wait_for() { for _ in $(seq 1 300); do [ -e "$1" ] && return 0; sleep 0.1; done; echo "timed out waiting for $1"; exit 1; }

"$exe" >"$home/run1.log" 2>&1 & pid=$!
wait_for "$home/data/Tavelle/NorvData"
sleep 0.3
kill -SEGV "$pid"
status=0; wait "$pid" || status=$?; pid=""
[ "$status" -eq $((128 + 11)) ] || { echo "ended with status $status, not by SIGSEGV"; cat "$home/run1.log"; exit 1; }
head -c 17 "$crash" | grep -qx 'NATIVE SIGNAL 11' || { echo "bad crash file:"; cat "$crash"; exit 1; }
grep -q '^signal backtrace:$' "$crash" || { echo "no backtrace"; cat "$crash"; exit 1; }

# Next launch: reported and deleted.
"$exe" >"$home/run2.log" 2>&1 & pid=$!
for _ in $(seq 1 300); do [ -e "$crash" ] || break; sleep 0.1; done
[ ! -e "$crash" ] || { echo "crash file not deleted"; exit 1; }
for _ in $(seq 1 100); do grep -q 'PREVIOUS-LAUNCH CRASH' "$log" 2>/dev/null && break; sleep 0.1; done
grep -q 'PREVIOUS-LAUNCH CRASH' "$log" || { echo "no report in the log"; cat "$log"; exit 1; }
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""

# An empty file stays unshown.
: >"$crash"
rm -f "$log"
"$exe" >"$home/run3.log" 2>&1 & pid=$!
wait_for "$log"
for _ in $(seq 1 300); do grep -q '\[INFO\] launch' "$log" 2>/dev/null && break; sleep 0.1; done
sleep 2
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
[ -e "$crash" ] || { echo "empty crash file was removed"; exit 1; }
[ "$(grep -c 'PREVIOUS-LAUNCH CRASH' "$log")" -eq 0 ] || { echo "empty file was reported"; exit 1; }
echo "crash capture ok"
