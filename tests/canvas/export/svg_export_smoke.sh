#!/usr/bin/env bash
# svg-export as a user runs it: each format, --dpi, --cmyk-swatches, and the
# failures (a broken input, an unknown format) that must leave OUT alone.
set -u
tool="$1"
data="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$tool" "$data/shapes.svg" "$work/a.png" >/dev/null || fail "png export"
[ "$(head -c 8 "$work/a.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "png signature"
out="$("$tool" "$data/shapes.svg" "$work/b.png" --dpi 144)" || fail "png at 144 dpi"
case "$out" in *"320 x 240 px"*) ;; *) fail "png at 144 dpi size: $out" ;; esac
"$tool" "$data/shapes.svg" "$work/a.TIFF" --dpi 300 >/dev/null || fail "tiff export"
[ "$(head -c 2 "$work/a.TIFF")" = "II" ] || fail "tiff byte order mark"
"$tool" "$data/shapes.svg" "$work/a.pdf" >/dev/null || fail "pdf export"
qpdf --check "$work/a.pdf" >/dev/null || fail "qpdf --check of the plain pdf"

cat > "$work/red.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="50" height="50"><rect width="50" height="50" fill="#ff0000"/></svg>
SVG
printf '[{"id":"r","name":"Red","hex":"#FF0000","c":0,"m":100,"y":100,"k":0}]' > "$work/swatches.json"
out="$("$tool" "$work/red.svg" "$work/c.pdf" --cmyk-swatches "$work/swatches.json")" || fail "cmyk pdf"
case "$out" in *"1 colour operators set as CMYK"*) ;; *) fail "cmyk count: $out" ;; esac
qpdf --check "$work/c.pdf" >/dev/null || fail "qpdf --check of the cmyk pdf"
qpdf --qdf --object-streams=disable "$work/c.pdf" - | grep -aq '0 1 1 0 k' || fail "process colour missing"
"$tool" "$work/red.svg" "$work/c.png" --cmyk-swatches "$work/swatches.json" >/dev/null || fail "png ignores swatches"

echo keep > "$work/keep.png"
"$tool" "$data/broken.svg" "$work/keep.png" 2>"$work/err" && fail "broken input accepted"
grep -q "no <svg> root" "$work/err" || fail "broken input message: $(cat "$work/err")"
[ "$(cat "$work/keep.png")" = "keep" ] || fail "OUT changed by a failed export"
"$tool" "$data/shapes.svg" "$work/x.gif" 2>/dev/null && fail "unknown format accepted"
[ ! -e "$work/x.gif" ] || fail "OUT written for an unknown format"
"$tool" "$data/shapes.svg" "$work/d.png" --dpi abc 2>/dev/null && fail "bad --dpi accepted"
"$tool" "$work/red.svg" "$work/e.pdf" --cmyk-swatches "$work/missing.json" 2>/dev/null && fail "missing swatch file accepted"
[ ! -e "$work/e.pdf" ] || fail "OUT written without its swatch file"
"$tool" "$work/nothing.svg" "$work/f.png" 2>/dev/null && fail "missing input accepted"
echo "svg-export smoke: ok"
