#!/usr/bin/env bash
# path-boolean refuses non-finite numbers and paths above the segment budget,
# and svg-render refuses renders above the pixel budget: each with exit 1, a
# one-line error that says why, nothing on standard output, and OUT untouched.
set -euo pipefail
path_boolean="$1"; svg_render="$2"
out="$(mktemp -d)"; trap 'rm -rf "$out"' EXIT

refused() {  # refused PATTERN COMMAND...: exit 1 with one error line matching PATTERN
  local pattern="$1"; shift
  local code=0
  "$@" >"$out/stdout" 2>"$out/err" || code=$?
  [ "$code" -eq 1 ] || { echo "exit $code, not 1: $*"; cat "$out/err"; exit 1; }
  [ ! -s "$out/stdout" ] || { echo "output despite the refusal: $*"; exit 1; }
  [ "$(wc -l < "$out/err")" -eq 1 ] || { echo "error is not one line: $*"; cat "$out/err"; exit 1; }
  grep -q -- "$pattern" "$out/err" || { echo "error does not say '$pattern': $*"; cat "$out/err"; exit 1; }
}

for v in nan inf -inf 1e999 NaN; do
  refused "not a finite number for --width" "$path_boolean" outline "M0 0L10 0" --width "$v"
  refused "not a finite number for --distance" "$path_boolean" offset "M0 0L10 0L10 10Z" --distance "$v"
done
"$path_boolean" outline "M0 0L10 0" --width 2 >"$out/ok"
grep -q "M" "$out/ok" || { echo "a plain outline failed"; exit 1; }

# 150 000 segments of a zigzag: above the budget of 100 000 per operation.
# Paths that large do not fit a command line: they go in a file (@FILE).
python3 -c 'print("M0 0" + "".join(" L%d %d" % (i, (i % 2) * 5) for i in range(1, 150001)))' >"$out/big.d"
refused "above the budget" "$path_boolean" outline "@$out/big.d" --width 1
refused "above the budget" "$path_boolean" union "@$out/big.d" "M0 0L1 0L1 1Z"
refused "cannot read" "$path_boolean" outline "@$out/missing.d" --width 1

printf '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><rect width="50" height="50"/></svg>' >"$out/in.svg"
echo keep >"$out/keep.png"
refused "above the budget of 67108864 pixels per render" "$svg_render" "$out/in.svg" "$out/keep.png" --width 16000
[ "$(cat "$out/keep.png")" = keep ] || { echo "OUT was touched"; exit 1; }
"$svg_render" "$out/in.svg" "$out/ok.png" --width 200

# A negative width or height on the root is an error in the document: the
# image is still written, at the size of the content, with nothing drawn, so
# it matches the same geometry left unpainted.
printf '<svg xmlns="http://www.w3.org/2000/svg" width="-50" height="-100"><rect x="20" y="20" width="160" height="160" fill="green"/></svg>' >"$out/neg.svg"
printf '<svg xmlns="http://www.w3.org/2000/svg"><rect x="20" y="20" width="160" height="160" fill="none"/></svg>' >"$out/blank.svg"
"$svg_render" "$out/neg.svg" "$out/neg.png" --width 100
"$svg_render" "$out/blank.svg" "$out/blank.png" --width 100
cmp -s "$out/neg.png" "$out/blank.png" || { echo "a root of negative size drew its content"; exit 1; }
echo "tool budgets ok"
