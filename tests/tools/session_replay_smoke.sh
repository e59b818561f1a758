#!/usr/bin/env bash
# session-replay on the two-layer fixture: the boot state line, editing lines,
# bad lines that report and go on, a save that a second run writes back byte
# for byte, a frame, and exit 1 for an unreadable drawing or script.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/session_replay_common.sh"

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

# Named commands and menu actions run through the document manager's router:
# click the rectangle, then one labelled step each.
cat >"$out/cmd.jsonl" <<'JSONL'
{"mouse":"down","x":400,"y":200}
{"mouse":"up","x":400,"y":200}
{"command":"move_up"}
{"command":"group"}
{"command":"ungroup"}
{"command":"topath"}
{"command":"opacity_50"}
{"command":"wireframe"}
{"command":"rulers"}
{"command":"x_toggle_show_grid"}
{"command":"x_set_display_performance","represented":"fast"}
{"command":"tool_tool_copy"}
{"command":"x_toggle_pixel_preview_live"}
JSONL
"$replay" "$data/two-layers.svg" "$out/cmd.jsonl" >"$out/cmd.txt" 2>/dev/null
line() { sed -n "$1p" "$out/cmd.txt"; }
line 3 | grep -q '"undo":"Move Up"' || fail "move_up: $(line 3)"
line 4 | grep -q '"undo":"Group Elements"' || fail "group: $(line 4)"
line 5 | grep -q '"undo":"Ungroup Elements"' || fail "ungroup: $(line 5)"
line 6 | grep -q '"undo":"Convert to Path"' || fail "topath: $(line 6)"
line 7 | grep -q '"undo":"Opacity"' || fail "opacity: $(line 7)"
line 8 | grep -q 'RGB/Outline' || fail "wireframe: $(line 8)"
line 10 | grep -q '^{"undo"' || fail "a menu action: $(line 10)"
line 12 | grep -q '^{"error":"unknown command' || fail "the prefix is dropped once: $(line 12)"
line 13 | grep -q '^{"error":"command \\"x_toggle_pixel_preview_live\\" is disabled"}' || fail "disabled: $(line 13)"
echo ok
