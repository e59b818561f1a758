#!/usr/bin/env bash
# raster-convert: GIF -> Targa -> GIF and PNG round trips keep the pixels;
# RGB goes to GIF through indexed colour and CMYK to Targa through RGB;
# MacPaint, ThunderScan and Scitex CT files written here read back, and
# ImageMagick reads our MacPaint, Scitex CT and PICT files to our pixels and
# ImageMagick reads our MacPaint, Scitex CT and PICT files to our pixels and
# Ghostscript renders our EPS files to them; what cannot be converted (PSD
# output, damaged input) exits 1 with one line and leaves OUT as it was.
set -euo pipefail
tool="$1"; data="$2"
out="$(mktemp -d)"; trap 'rm -rf "$out"' EXIT

"$tool" "$data/gif/many-colours.gif" "$out/a.png"
"$tool" "$data/gif/many-colours.gif" "$out/b.tga"
"$tool" "$out/b.tga" "$out/c.gif"
"$tool" "$out/c.gif" "$out/c.png"
cmp -s "$out/a.png" "$out/c.png" || { echo "GIF -> Targa -> GIF changed the pixels"; exit 1; }

# PNG in, by extension and by trial, through a 32-bit Targa.
"$tool" "$data/tga/rgb-top.tga" "$out/rgb.png"
"$tool" "$out/rgb.png" "$out/rgb.tga"
cp "$out/rgb.png" "$out/rgb.data"
"$tool" "$out/rgb.data" "$out/rgb2.tga"
"$tool" "$out/rgb2.tga" "$out/rgb2.png"
cmp -s "$out/rgb.png" "$out/rgb2.png" || { echo "PNG -> Targa -> PNG changed the pixels"; exit 1; }
cmp -s "$out/rgb.tga" "$out/rgb2.tga" || { echo "reading by trial differs from reading by extension"; exit 1; }

# TIFF in and out, by extension and by trial.
"$tool" "$data/tif/rgb-planar-lzw.tif" "$out/t.png"
"$tool" "$data/tif/rgb-planar-lzw.tif" "$out/t.tif"
cp "$out/t.tif" "$out/t.data"
"$tool" "$out/t.data" "$out/t2.png"
cmp -s "$out/t.png" "$out/t2.png" || { echo "TIFF -> TIFF changed the pixels"; exit 1; }
[ "$(head -c 2 "$out/t.tif")" = MM ] || { echo "TIFF is not big-endian"; exit 1; }

# PSD in: the merged image.
"$tool" "$data/psd/rgb-rle.psd" "$out/p.png"
"$tool" "$data/psd/rgb-raw-psdtools.psd" "$out/p2.png"
cmp -s "$out/p.png" "$out/p2.png" || { echo "two PSDs of one source differ"; exit 1; }

# The legacy formats through the dispatch.
"$tool" "$data/tif/bilevel.tif" "$out/b.mac"
"$tool" "$data/tif/bilevel.tif" "$out/b.scan"
"$tool" "$out/b.mac" "$out/b-mac.png"
"$tool" "$out/b.scan" "$out/b-scan.tif"
"$tool" "$data/tif/grey-none-le.tif" "$out/g.ct"
"$tool" "$out/g.ct" "$out/g-ct.png"
"$tool" "$data/tif/grey-none-le.tif" "$out/g.png"
cmp -s "$out/g.png" "$out/g-ct.png" || { echo "TIFF -> Scitex CT changed the pixels"; exit 1; }
"$tool" "$out/b-scan.tif" "$out/b-scan.png"
"$tool" "$data/tif/bilevel.tif" "$out/b.png"
cmp -s "$out/b.png" "$out/b-scan.png" || { echo "TIFF -> ThunderScan changed the pixels"; exit 1; }

if command -v convert >/dev/null && convert -list format 2>/dev/null | grep -q ' MAC\*\? .* r' &&
   convert -list format 2>/dev/null | grep -q ' SCT\*\? .* r'; then
  # ImageMagick takes a MacPaint file to be wrapped in a 128-byte MacBinary
  # header, as files that crossed from a Mac usually were.
  { head -c 128 /dev/zero; cat "$out/b.mac"; } > "$out/wrapped.mac"
  convert "MAC:$out/wrapped.mac" -depth 8 "gray:$out/b-im.gray"
  convert "$out/b-mac.png" -depth 8 "gray:$out/b-ours.gray"
  cmp -s "$out/b-im.gray" "$out/b-ours.gray" || { echo "ImageMagick reads our MacPaint file differently"; exit 1; }
  convert "SCT:$out/g.ct" -depth 8 "gray:$out/g-im.gray"
  convert "$out/g-ct.png" -depth 8 "gray:$out/g-ours.gray"
  cmp -s "$out/g-im.gray" "$out/g-ours.gray" || { echo "ImageMagick reads our Scitex CT file differently"; exit 1; }
  # Our PICT pictures (32-bit direct, 8-bit palette and grey) in ImageMagick.
  # (ImageMagick draws no version-1 bitmaps, so one-bit images are left out.)
  for src in tga/rgb-top.tga tif/pal60-8bit.tif tif/grey-none-le.tif; do
    "$tool" "$data/$src" "$out/p.pict"
    "$tool" "$data/$src" "$out/p.png"
    convert "PICT:$out/p.pict" -depth 8 "rgb:$out/p-im.rgb"
    convert "$out/p.png" -depth 8 "rgb:$out/p-ours.rgb"
    cmp -s "$out/p-im.rgb" "$out/p-ours.rgb" || { echo "ImageMagick reads our PICT of $src differently"; exit 1; }
  done
else
  echo "raster-convert: ImageMagick with MAC and SCT readers is absent; interop checks skipped"
fi

# Our EPS files rendered by Ghostscript at the document's resolution (72
# pixels per inch here) give our pixels; CMYK through a CMYK device.
if command -v gs >/dev/null; then
  render() { gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -sDEVICE="$1" -sOutputFile="$2" "$3"; }
  for src in tga/rgb-top.tga tif/grey-none-le.tif tif/bilevel.tif tif/pal60-8bit.tif; do
    "$tool" "$data/$src" "$out/e.eps"
    "$tool" "$data/$src" "$out/e.png"
    render ppmraw "$out/e.ppm" "$out/e.eps"
    convert "$out/e.ppm" -depth 8 "rgb:$out/e-gs.rgb"
    convert "$out/e.png" -depth 8 "rgb:$out/e-ours.rgb"
    cmp -s "$out/e-gs.rgb" "$out/e-ours.rgb" || { echo "Ghostscript renders our EPS of $src differently"; exit 1; }
    "$tool" "$out/e.eps" "$out/e-back.png"
    cmp -s "$out/e.png" "$out/e-back.png" || { echo "our EPS of $src reads back differently"; exit 1; }
  done
  "$tool" "$data/tif/cmyk-none.tif" "$out/c.eps"
  render tiff32nc "$out/c.tif" "$out/c.eps"
  convert "$out/c.tif" -depth 8 "cmyk:$out/c-gs.cmyk"
  cmp -s "$out/c-gs.cmyk" "$data/tif/src.cmyk" || { echo "Ghostscript renders our CMYK EPS differently"; exit 1; }
else
  echo "raster-convert: Ghostscript (gs) is absent; EPS rendering checks skipped"
fi

expect_fail() {  # IN OUT what
  echo keep > "$2"
  if "$tool" "$1" "$2" 2>"$out/err"; then echo "$3 accepted"; exit 1; fi
  [ "$(wc -l < "$out/err")" -eq 1 ] || { echo "$3: error is not one line"; cat "$out/err"; exit 1; }
  [ "$(cat "$2")" = keep ] || { echo "$3: OUT was touched"; exit 1; }
  rm -f "$2"
}
"$tool" "$data/tga/rgb-top.tga" "$out/rgb.gif"
[ "$(head -c 6 "$out/rgb.gif")" = GIF87a ] || { echo "RGB to GIF wrote no GIF"; exit 1; }
"$tool" "$data/tif/cmyk-none.tif" "$out/cmyk.tga"
"$tool" "$data/tif/cmyk-none.tif" "$out/cmyk.png"
expect_fail "$data/gif/plain87a.gif" "$out/x.psd" "PSD output"
expect_fail "$data/gif/damaged-cut.gif" "$out/x.tga" "damaged input"
expect_fail "$out/missing.gif" "$out/x.tga" "missing input"
mkdir "$out/folder.gif"
expect_fail "$out/folder.gif" "$out/x.tga" "a folder as input"
expect_fail "$data/tif/damaged-zip.tif" "$out/x.png" "ZIP-compressed TIFF"
expect_fail "$data/psd/damaged-zip.psd" "$out/x.png" "ZIP-compressed PSD"
expect_fail "$data/tif/grey-none-le.tif" "$out/x.scan" "grey to ThunderScan"
expect_fail "$data/tif/grey-none-le.tif" "$out/x.bmp" "an extension no writer takes"
# The destination as the document window treats it: written through a link
# (which stays a link), never over a read-only file.
"$tool" "$data/tga/rgb-top.tga" "$out/real.png"
ln -s real.png "$out/via-link.png"
"$tool" "$data/tif/bilevel.tif" "$out/via-link.png"
[ -L "$out/via-link.png" ] || { echo "the link became a file"; exit 1; }
cmp -s "$out/real.png" "$out/b.png" || { echo "the link's file was not written"; exit 1; }
echo keep > "$out/locked.tga"; chmod 0444 "$out/locked.tga"
if "$tool" "$data/tga/rgb-top.tga" "$out/locked.tga" 2>"$out/err"; then echo "read-only file replaced"; exit 1; fi
[ "$(cat "$out/locked.tga")" = keep ] || { echo "read-only file touched"; exit 1; }
grep -q "permission" "$out/err" || { echo "read-only refusal says: $(cat "$out/err")"; exit 1; }
# A 35-byte GIF claiming a 30000 x 30000 screen is refused before anything
# is allocated, with the size; --max-pixels moves the cap both ways.
expect_fail "$data/crash/gif-screen-30000.gif" "$out/x.tga" "a 30000 x 30000 GIF screen"
expect_fail "$data/crash/gif-screen-30000.gif" "$out/x.png" "a 30000 x 30000 GIF screen"
grep -q "30000 x 30000 pixels (900000000), above the cap of 268435456 (--max-pixels N raises it)" "$out/err" ||
  { echo "the refusal does not give the size"; cat "$out/err"; exit 1; }
echo keep > "$out/x.tga"
if "$tool" "$data/tga/rgb-top.tga" "$out/x.tga" --max-pixels 90 2>"$out/err"; then echo "--max-pixels 90 accepted 91 pixels"; exit 1; fi
[ "$(cat "$out/x.tga")" = keep ] || { echo "a refused read touched OUT"; exit 1; }
"$tool" --max-pixels 91 "$data/tga/rgb-top.tga" "$out/x.tga" || { echo "--max-pixels 91 refused 91 pixels"; exit 1; }
"$tool" "$out/rgb.png" "$out/y.tga" --max-pixels 90 2>/dev/null && { echo "--max-pixels does not reach PNG"; exit 1; }
if "$tool" "$data/tga/rgb-top.tga" "$out/x.tga" --max-pixels 1e9 2>/dev/null; then echo "--max-pixels 1e9 accepted"; exit 1; fi
if "$tool" only-one 2>/dev/null; then echo "usage accepted"; exit 1; fi
echo "raster-convert ok"
