#!/usr/bin/env bash
# session-replay on the two-layer fixture: the boot state line, editing lines,
# bad lines that report and go on, a save that a second run writes back byte
# for byte, a frame, and exit 1 for an unreadable drawing or script.
set -euo pipefail
replay="$1"; data="$2"
out="$(mktemp -d)"; trap 'rm -rf "$out"' EXIT
# The tests' own fonts, not the machine's.
export FONTCONFIG_FILE="$data/../fonts/fonts.conf"
# fontconfig keeps its configuration until exit; under the sanitizer build
# that reads as a leak of the library, not of the tool.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fail() { echo "FAIL: $*"; exit 1; }

printf '{"wait":0}\n' >"$out/empty.jsonl"
"$replay" "$data/two-layers.svg" "$out/empty.jsonl" --out "$out/a.svg" --frame "$out/a.png" >"$out/a.txt" 2>/dev/null
expected='{"undo":null,"redo":null,"selection":[],"dirty":false,"title":"two-layers.svg @ 91% (RGB/Preview) — CPU"}'
[ "$(cat "$out/a.txt")" = "$expected" ] || fail "boot line: $(cat "$out/a.txt")"
head -c 8 "$out/a.png" | od -An -c | grep -q 'P   N   G' || fail "no PNG frame"

# A file saved by us comes back byte for byte.
"$replay" "$out/a.svg" "$out/empty.jsonl" --out "$out/b.svg" >/dev/null 2>&1
cmp -s "$out/a.svg" "$out/b.svg" || fail "second save differs"

# Edits, undo, clipboard; bad lines report and the run goes on.
cat >"$out/edit.jsonl" <<'JSONL'
{"command":"selectAll"}
{"key":"Delete"}
{"key":"Z","mods":["ctrl"]}
{"frobnicate":true}
{"key":"C","mods":["ctrl"]}
{"key":"V","mods":["ctrl"]}
{"key":"Z","mods":["hyper"]}
{"wait":2000}
JSONL
"$replay" "$data/two-layers.svg" "$out/edit.jsonl" --out "$out/c.svg" >"$out/c.txt" 2>/dev/null
[ "$(wc -l <"$out/c.txt")" -eq 8 ] || fail "one line per script line: $(cat "$out/c.txt")"
sed -n 2p "$out/c.txt" | grep -q '"undo":"Delete Elements","redo":null,"selection":\[\],"dirty":true' || fail "delete: $(sed -n 2p "$out/c.txt")"
sed -n 3p "$out/c.txt" | grep -q '"undo":null,"redo":"Delete Elements"' || fail "undo: $(sed -n 3p "$out/c.txt")"
sed -n 4p "$out/c.txt" | grep -q '^{"error":' || fail "bad line: $(sed -n 4p "$out/c.txt")"
sed -n 6p "$out/c.txt" | grep -q '"undo":"Paste elements"' || fail "paste: $(sed -n 6p "$out/c.txt")"
sed -n 7p "$out/c.txt" | grep -q '^{"error":"unknown modifier' || fail "bad modifier: $(sed -n 7p "$out/c.txt")"
grep -c '<text' "$out/c.svg" | grep -q '^2$' || fail "the pasted copy is not saved"

# Click the rectangle, drag it 50 px, undo: the save equals an unedited one.
cat >"$out/move.jsonl" <<'JSONL'
{"mouse":"down","x":400,"y":200}
{"mouse":"up","x":400,"y":200}
{"mouse":"down","x":400,"y":200}
{"mouse":"drag","x":425,"y":200}
{"mouse":"drag","x":450,"y":200}
{"mouse":"up","x":450,"y":200}
{"key":"Z","mods":["ctrl"]}
JSONL
"$replay" "$data/two-layers.svg" "$out/move.jsonl" --out "$out/m.svg" >"$out/m.txt" 2>/dev/null
key="$(sed -n 1p "$out/m.txt" | sed -n 's/.*"selection":\["\([^"]*\)"\].*/\1/p')"
[ -n "$key" ] || fail "the click selects nothing: $(sed -n 1p "$out/m.txt")"
sed -n 6p "$out/m.txt" | grep -q '"undo":"Move","redo":null,"selection":\["'"$key"'"\],"dirty":true' || fail "move: $(sed -n 6p "$out/m.txt")"
sed -n 7p "$out/m.txt" | grep -q '"undo":null,"redo":"Move"' || fail "undo of the move: $(sed -n 7p "$out/m.txt")"
cmp -s "$out/m.svg" "$out/a.svg" || fail "the undone move is still in the file"

# Unreadable input: exit 1.
code=0; "$replay" "$out/missing.svg" "$out/empty.jsonl" >/dev/null 2>&1 || code=$?
[ "$code" -eq 1 ] || fail "missing drawing: exit $code"
code=0; "$replay" "$data/two-layers.svg" "$out/missing.jsonl" >/dev/null 2>&1 || code=$?
[ "$code" -eq 1 ] || fail "missing script: exit $code"
echo ok
