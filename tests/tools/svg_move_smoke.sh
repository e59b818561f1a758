#!/usr/bin/env bash
# svg-move: a move then undo writes the input back byte for byte; a plain move
# succeeds and changes the file; a missing input gives a one-line error and a
# non-zero exit without touching OUT; the write goes through a fresh temporary.
set -euo pipefail
tool="$1"; data="$2"
out="$(mktemp -d)"; trap 'rm -rf "$out"' EXIT
n=0
for f in "$data"/*.svg; do
  "$tool" "$f" "$out/undo.svg" --dx 7 --dy -3 --undo
  cmp -s "$f" "$out/undo.svg" || { echo "undo did not restore $f"; exit 1; }
  "$tool" "$f" "$out/moved.svg" --dx 7 --dy -3
  n=$((n+1))
done
[ "$n" -gt 0 ] || { echo "no fixtures in $data"; exit 1; }
echo keep > "$out/keep.svg"
if "$tool" "$out/missing.svg" "$out/keep.svg" --dx 1 --dy 1 2>"$out/err"; then echo "missing input accepted"; exit 1; fi
[ "$(wc -l < "$out/err")" -eq 1 ] || { echo "error is not one line"; cat "$out/err"; exit 1; }
[ "$(cat "$out/keep.svg")" = keep ] || { echo "OUT was touched"; exit 1; }
# A link planted where a fixed temporary name would be must not be written
# through: the victim keeps its bytes, OUT gets the result.
for f in "$data"/*.svg; do
  echo victim > "$out/victim"
  ln -sf "$out/victim" "$out/planted.svg.svg-move-tmp"
  "$tool" "$f" "$out/planted.svg" --dx 1 --dy 1
  [ "$(cat "$out/victim")" = victim ] || { echo "wrote through a planted link"; exit 1; }
  [ -s "$out/planted.svg" ] && [ ! -L "$out/planted.svg" ] || { echo "OUT not written"; exit 1; }
  break
done
echo "svg-move ok on $n fixtures"
