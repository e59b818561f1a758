#!/usr/bin/env bash
# photo-replay: Levels then undo gives back the untouched composite; each call
# answers one line, failing calls included, and the run goes on; only an
# unreadable IN exits 1.
set -euo pipefail
tool="$1"; data="$2"
out="$(mktemp -d)"; trap 'rm -rf "$out"' EXIT

for img in gradient-40x30.png half-green-24x16.png; do
  "$tool" "$data/$img" "$out/base.png" "$data/nothing.jsonl" > "$out/none.txt"
  [ ! -s "$out/none.txt" ] || { echo "no calls printed lines"; exit 1; }
  "$tool" "$data/$img" "$out/undone.png" "$data/levels-undo.jsonl" > "$out/undone.txt"
  cmp -s "$out/base.png" "$out/undone.png" || { echo "$img: Levels then undo differs from the untouched composite"; exit 1; }
  grep -qx '{"op":"undo","result":true,"undo":null,"redo":"Levels"}' "$out/undone.txt" ||
    { echo "$img: undo line:"; cat "$out/undone.txt"; exit 1; }
  "$tool" "$data/$img" "$out/levels.png" "$data/levels.jsonl" > /dev/null
  ! cmp -s "$out/base.png" "$out/levels.png" || { echo "$img: Levels changed nothing"; exit 1; }
done

# A palette image: every adjustment then undo gives back the opened pixels
# (the edits rewrite the colour table, which undo must restore with them).
"$tool" "$data/indexed-palette-16x12.png" "$out/p-base.png" "$data/nothing.jsonl" > /dev/null
while read -r label call; do
  printf '%s\n{"op":"undo"}\n' "$call" > "$out/edit-undo.jsonl"
  "$tool" "$data/indexed-palette-16x12.png" "$out/p-undone.png" "$out/edit-undo.jsonl" > "$out/p.txt"
  # Equalize refuses an indexed image; a refusal must change nothing either.
  grep -q "\"redo\":\"$label\"\|^{\"op\":\"[a-z_]*\",\"error\":\"$label failed" "$out/p.txt" ||
    { echo "palette $label did not run:"; cat "$out/p.txt"; exit 1; }
  cmp -s "$out/p-base.png" "$out/p-undone.png" || { echo "palette image: $label then undo differs from the opened pixels"; exit 1; }
done <<'EDITS'
Levels {"op":"tessel_image_document_perform_levels_lut_command","args":[-1,[20,128,220,0,255,140]]}
Invert {"op":"tessel_image_document_perform_invert_command","args":[-1]}
Curves {"op":"tessel_image_document_perform_arbitrary_map_command","args":[-1,[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255]]}
Posterize {"op":"tessel_image_document_perform_posterize_command","args":[-1,3]}
Threshold {"op":"threshold","args":[100]}
Equalize {"op":"tessel_image_document_perform_equalize_command","args":[-1,0]}
Hue/Saturation {"op":"tessel_image_document_perform_hue_saturation_command","args":[-1,90,40,100,0]}
EDITS

"$tool" "$data/gradient-40x30.png" "$out/levels.png" "$data/levels.jsonl" > /dev/null
"$tool" "$data/gradient-40x30.png" "$out/e.png" "$data/errors-go-on.jsonl" > "$out/e.txt"
[ "$(wc -l < "$out/e.txt")" -eq 4 ] || { echo "expected one line per call"; cat "$out/e.txt"; exit 1; }
sed -n 1p "$out/e.txt" | grep -qx '{"op":"no_such_call","error":"unknown operation"}' || { echo "unknown op line"; exit 1; }
sed -n 2p "$out/e.txt" | grep -q '^{"error":' || { echo "malformed line"; exit 1; }
sed -n 3p "$out/e.txt" | grep -qx '{"op":"undo","result":false,"undo":null,"redo":null}' || { echo "undo at 0"; exit 1; }
sed -n 4p "$out/e.txt" | grep -q '"undo":"Levels"' || { echo "the run did not go on"; exit 1; }
cmp -s "$out/e.png" "$out/levels.png" || { echo "the errors changed the result"; exit 1; }

if "$tool" "$out/missing.png" "$out/x.png" "$data/nothing.jsonl" 2> "$out/err.txt"; then
  echo "a missing IN did not fail"; exit 1
fi
[ -s "$out/err.txt" ] || { echo "no message for a missing IN"; exit 1; }
[ ! -e "$out/x.png" ] || { echo "OUT written for a missing IN"; exit 1; }
echo ok
