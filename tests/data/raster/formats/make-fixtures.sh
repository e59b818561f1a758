#!/usr/bin/env bash
# Builds the raster format fixtures in this folder from images it draws, with
# other programs' writers, and the expected pixels from their decoders:
#
#   gif/NAME.gif   written by giflib's gifbuild from a text picture below
#   gif/NAME.rgb   giflib's decoding of it (gif2rgb -1: the screen as R, G, B
#                  bytes, every image drawn, coloured by the last table read)
#   tga/NAME.tga   written by ImageMagick from a drawn source
#   tga/SOURCE.rgb / SOURCE.gray   the drawn source's pixels
#   tif/NAME.tif   written by ImageMagick, transcoded by libtiff's tiffcp
#                  (compressions, predictor, planar, byte order, strips) or
#                  by Pillow (CCITT modified Huffman)
#   tif/SOURCE.*   the drawn sources' pixels (gray, rgb, cmyk)
#   psd/NAME.psd   written by ImageMagick and python3-psd-tools (merged
#                  image raw or PackBits; grey, RGB, CMYK, indexed, 16-bit)
#   psd/SOURCE.*   their sources' pixels
#   pict/NAME.pict written by ImageMagick from the Targa and TIFF sources
#                  (32-bit direct, 8-bit palette and grey pixel maps, and a
#                  wide gradient whose rows need a 16-bit length)
#   pict/NAME.rgb  ImageMagick's decoding of it
#   legacy/*       MacPaint, ThunderScan, Scitex CT, Pixar, ILBM and the
#                  engine's own files (data fork and AppleDouble companion
#                  holding its resource fork) written byte by byte here from
#                  the formats' layouts, with NAME.gray / NAME.rgb the pixels
#                  they hold
#   */damaged-*    hand-damaged copies (cut short, a bad block)
#
# Packages: giflib-tools, imagemagick, libtiff-tools, python3-pil, python3-psd-tools
# (scripts/deps installs them). The
# outputs are committed; run this again only to change the fixtures.
set -euo pipefail
cd "$(dirname "$0")"
for tool in gifbuild gif2rgb convert tiffcp; do
  command -v "$tool" >/dev/null || { echo "make-fixtures: $tool is missing (scripts/deps)" >&2; exit 1; }
done
rm -rf gif tga tif psd pict legacy
mkdir -p gif tga tif psd pict legacy

# ---------------------------------------------------------------------------
# GIF

# A 16-colour table keyed a..p, and 8 x 6 pixels over it.
map16() {
  local keys=abcdefghijklmnop i=0
  for ((i = 0; i < 16; i++)); do
    printf '\trgb %03d %03d %03d is %s\n' $((i * 16)) $((255 - i * 13)) $(((i * 37) % 256)) "${keys:i:1}"
  done
}
picture8x6() {
  cat <<'EOF'
aabbccdd
abcdefgh
ppppoooo
ijklmnop
aaaaaaaa
hgfedcba
EOF
}

header() {  # width height background
  printf 'screen width %d\nscreen height %d\nscreen colors 16\nscreen background %d\n\nscreen map\n' "$1" "$2" "$3"
  map16
  printf 'end\n\n'
}

# GIF87a: one image, no extensions.
{ header 8 6 0; printf 'image\nimage left 0\nimage top 0\nimage bits 8 by 6\n'; picture8x6; } | gifbuild > gif/plain87a.gif

# GIF89a: the same picture behind a graphic control and a comment extension.
{
  header 8 6 0
  printf 'graphics control\n\tdisposal mode 0\n\tuser input flag off\n\tdelay 10\n\ttransparent index 2\nend\n\n'
  printf 'image\nimage left 0\nimage top 0\nimage bits 8 by 6\n'; picture8x6
  printf 'comment\nmade for the format tests\nend\n'
} | gifbuild > gif/extensions89a.gif

# Interlaced rows, 8 x 10.
{
  header 8 10 0
  printf 'image\nimage left 0\nimage top 0\nimage interlaced\nimage bits 8 by 10\n'
  picture8x6; printf 'bbbbbbbb\ncccccccc\ndefghijk\nponmlkji\n'
} | gifbuild > gif/interlaced.gif

# An image smaller than the screen: the rest is the background colour.
{ header 12 9 5; printf 'image\nimage left 3\nimage top 2\nimage bits 8 by 6\n'; picture8x6; } | gifbuild > gif/small-image.gif

# Two images, the second with a local table of its own: its colours win for
# the whole screen. (The table is as long as the global one: what a colour
# past a shorter last table shows is left open, and giflib shows black.)
{
  header 10 7 0
  printf 'image\nimage left 0\nimage top 0\nimage bits 8 by 6\n'; picture8x6
  printf '\nimage\nimage left 6\nimage top 4\nimage map\n'
  keys=abcdefghijklmnop
  for ((i = 0; i < 16; i++)); do printf '\trgb %03d %03d %03d is %s\n' $((10 + i * 10)) $((20 + i * 9)) $((250 - i * 5)) "${keys:i:1}"; done
  printf 'end\nimage bits 4 by 3\nabcd\ndcba\naabp\n'
} | gifbuild > gif/local-tables.gif

# 256 colours over 128 x 64 pseudo-random pixels: long enough for the coder
# to fill its table and clear it.
{
  printf 'screen width 128\nscreen height 64\nscreen colors 256\nscreen background 0\n\nscreen map\n'
  for ((i = 0; i < 256; i++)); do printf '\trgb %03d %03d %03d\n' "$i" $(((i * 7) % 256)) $((255 - i)); done
  printf 'end\n\nimage\nimage left 0\nimage top 0\nimage bits 128 by 64 hex\n'
  awk 'BEGIN { s = 12345; for (r = 0; r < 64; r++) { line = ""; for (c = 0; c < 128; c++) {
         s = (s * 1103515245 + 12345) % 2147483648; v = (c < 40) ? int(s / 65536) % 256 : int(c / 8) * 5;
         line = line sprintf("%02X", v) } print line } }'
} | gifbuild > gif/many-colours.gif

for f in gif/*.gif; do gif2rgb -1 -o "${f%.gif}.rgb" "$f"; done

# Damaged copies: the code stream cut short, and an unknown block after the image.
head -c 400 gif/many-colours.gif > gif/damaged-cut.gif
{ head -c $(($(stat -c %s gif/plain87a.gif) - 1)) gif/plain87a.gif; printf '\x99'; } > gif/damaged-block.gif

# ---------------------------------------------------------------------------
# Targa

# The drawn source: seeded plasma with a flat band across whole rows (long
# runs) and a few single pixels, 13 x 7.
convert -size 13x7 -seed 7 plasma:fractal -fill '#80ff40' -draw 'rectangle 0,3 12,4' \
  -fill '#000000' -draw 'point 0,0' -fill '#ffffff' -draw 'point 12,6' -depth 8 tga/source.png
# Its grey form, fixed at 8 bits first so that every file below starts from
# the same samples.
convert tga/source.png -colorspace Gray -depth 8 tga/source-grey.png
convert tga/source.png -depth 8 rgb:tga/source.rgb
convert tga/source-grey.png -depth 8 gray:tga/source.gray

# ImageMagick writes Targa rows in the order it holds them and declares the
# orientation it was given: flip the rows for the bottom-up files.
convert tga/source.png -orient TopLeft -type TrueColor -compress None tga/rgb-top.tga
convert tga/source.png -flip -orient BottomLeft -type TrueColor -compress None tga/rgb-bottom.tga
convert tga/source.png -orient TopLeft -type TrueColor -compress RLE tga/rgb-rle-top.tga
convert tga/source.png -flip -orient BottomLeft -type TrueColor -compress RLE tga/rgb-rle-bottom.tga
convert tga/source.png -alpha set -channel A -evaluate set 50% +channel -type TrueColorAlpha -flip -orient BottomLeft \
  -compress None tga/rgba32.tga
convert tga/source-grey.png -type Grayscale -flip -orient BottomLeft -compress None tga/grey.tga
convert tga/source-grey.png -type Grayscale -orient TopLeft -compress RLE tga/grey-rle.tga
convert tga/source.png -type Palette -flip -orient BottomLeft -compress None tga/mapped.tga
convert tga/source.png -type Palette -orient TopLeft -compress RLE tga/mapped-rle.tga
rm tga/source.png tga/source-grey.png

head -c $(($(stat -c %s tga/rgb-rle-top.tga) - 40)) tga/rgb-rle-top.tga > tga/damaged-cut.tga
# ---------------------------------------------------------------------------
# TIFF

t=tif
convert -size 13x7 -seed 7 plasma:fractal -fill '#80ff40' -draw 'rectangle 0,3 12,4' -depth 8 $t/src.png
convert $t/src.png -colorspace Gray -depth 8 $t/grey.png
convert $t/grey.png -posterize 16 -depth 8 $t/grey16.png       # levels 0, 17, ... 255
convert $t/grey.png -posterize 4 -depth 8 $t/grey4.png         # levels 0, 85, 170, 255
convert $t/grey.png -threshold 50% -depth 8 $t/bilevel.png
convert $t/src.png -colors 16 -depth 8 $t/pal16.png
convert $t/src.png -colors 60 -depth 8 $t/pal60.png
for s in grey grey16 grey4 bilevel; do convert $t/$s.png -depth 8 gray:$t/$s.gray; done
for s in src pal16 pal60; do convert $t/$s.png -depth 8 rgb:$t/$s.rgb; done
convert $t/src.png -colorspace CMYK -depth 8 cmyk:$t/src.cmyk

im() { convert "$1" -alpha off "${@:3}" -compress None "$t/$2"; }
im $t/grey.png grey-none-le.tif -type Grayscale -depth 8 -endian LSB
tiffcp -B -c lzw:2 -r 2 $t/grey-none-le.tif $t/grey-lzw-pred-be.tif
tiffcp -c packbits -r 3 $t/grey-none-le.tif $t/grey-packbits.tif
im $t/grey16.png grey16-4bit.tif -type Grayscale -depth 4
tiffcp -c lzw -r 3 $t/grey16-4bit.tif $t/grey16-4bit-lzw.tif
im $t/grey4.png grey4-2bit.tif -type Grayscale -depth 2
im $t/bilevel.png bilevel.tif -type Bilevel -depth 1
im $t/bilevel.png bilevel-miniswhite.tif -type Bilevel -depth 1 -define quantum:polarity=min-is-white
# ImageMagick marks a grey image min-is-white without inverting its samples:
# invert them first so that the file says what the source shows.
im $t/grey16.png grey16-4bit-miniswhite.tif -negate -type Grayscale -depth 4 -define quantum:polarity=min-is-white
tiffcp -B -c packbits $t/bilevel.tif $t/bilevel-packbits-be.tif
/usr/bin/python3 -c "from PIL import Image; Image.open('$t/bilevel.tif').convert('1').save('$t/bilevel-ccitt.tif', compression='tiff_ccitt')"
im $t/pal16.png pal16-4bit.tif -type Palette  # 16 colours: 4 bits a pixel
im $t/pal60.png pal60-8bit.tif -type Palette -depth 8
tiffcp -c lzw -r 2 $t/pal60-8bit.tif $t/pal60-8bit-lzw.tif
im $t/src.png rgb-none-be.tif -type TrueColor -depth 8 -endian MSB
tiffcp -c lzw:2 -r 2 $t/rgb-none-be.tif $t/rgb-lzw-pred.tif
tiffcp -p separate -c lzw -r 3 $t/rgb-none-be.tif $t/rgb-planar-lzw.tif
tiffcp -B -p separate -c packbits -r 4 $t/rgb-none-be.tif $t/rgb-planar-packbits-be.tif
im $t/src.png cmyk-none.tif -colorspace CMYK -depth 8
tiffcp -p separate -c lzw:2 -r 2 $t/cmyk-none.tif $t/cmyk-planar-lzw-pred.tif
tiffcp -c zip $t/rgb-none-be.tif $t/damaged-zip.tif
head -c $(($(stat -c %s $t/rgb-lzw-pred.tif) - 200)) $t/rgb-lzw-pred.tif > $t/damaged-cut.tif
rm $t/*.png

# ---------------------------------------------------------------------------
# PSD

p=psd
convert -size 13x7 -seed 7 plasma:fractal -fill '#80ff40' -draw 'rectangle 0,3 12,4' -depth 8 $p/src.png
convert $p/src.png -colorspace Gray -depth 8 $p/grey.png
convert $p/src.png -colors 20 -depth 8 $p/pal.png
convert $p/src.png -depth 8 rgb:$p/src.rgb
convert $p/grey.png -depth 8 gray:$p/grey.gray
convert $p/pal.png -depth 8 rgb:$p/pal.rgb
# CMYK fixed at 8 bits first, so that the raw dump and the PSD hold one set of samples.
convert $p/src.png -colorspace CMYK -depth 8 -compress None $p/src-cmyk.tif
convert $p/src-cmyk.tif -depth 8 cmyk:$p/src.cmyk
convert $p/src.png -type TrueColor $p/rgb-rle.psd
convert $p/src.png -type TrueColor -compress None $p/rgb-raw.psd
convert $p/src.png -type TrueColor -depth 16 $p/rgb16-rle.psd
convert $p/grey.png -type Grayscale $p/grey-rle.psd
convert $p/src-cmyk.tif $p/cmyk-rle.psd
convert $p/pal.png -type Palette $p/pal-rle.psd
/usr/bin/python3 - "$p" <<'PY'
import sys
from PIL import Image
from psd_tools import PSDImage
from psd_tools.constants import Compression
p = sys.argv[1]
src = Image.open(p + '/src.png').convert('RGB')
PSDImage.frompil(src, compression=Compression.RAW).save(p + '/rgb-raw-psdtools.psd')
PSDImage.frompil(src, compression=Compression.RLE).save(p + '/rgb-rle-psdtools.psd')
PSDImage.frompil(Image.open(p + '/grey.png').convert('L'), compression=Compression.RLE).save(p + '/grey-rle-psdtools.psd')
PY
# Damaged: the merged image said to be ZIP-compressed, and a file cut short.
/usr/bin/python3 - "$p" <<'PY'
import struct, sys
p = sys.argv[1]
b = bytearray(open(p + '/rgb-rle.psd', 'rb').read())
at = 26
for _ in range(3):
    at += 4 + struct.unpack('>I', b[at:at + 4])[0]
b[at:at + 2] = struct.pack('>H', 2)
open(p + '/damaged-zip.psd', 'wb').write(b)
PY
head -c $(($(stat -c %s $p/rgb-rle.psd) - 30)) $p/rgb-rle.psd > $p/damaged-cut.psd
rm $p/*.png $p/src-cmyk.tif

# ---------------------------------------------------------------------------
# PICT

convert tga/rgb-top.tga pict/rgb.pict
convert tif/pal60-8bit.tif pict/pal60.pict
convert tif/grey-none-le.tif pict/grey.pict
convert -size 300x40 gradient:red-blue pict/wide.pict
for f in rgb pal60 grey wide; do convert "PICT:pict/$f.pict" -depth 8 "rgb:pict/$f.rgb"; done

# ---------------------------------------------------------------------------
# Legacy formats, byte by byte

/usr/bin/python3 - legacy <<'PY'
import struct, sys
out = sys.argv[1]
W, H = 13, 7
grey = bytes((r * 37 + c * 19) % 256 for r in range(H) for c in range(W))
def save(name, data): open(f'{out}/{name}', 'wb').write(data)

def packbits(row):  # literal packets of up to 128 bytes
    o = b''
    for i in range(0, len(row), 128):
        chunk = row[i:i + 128]
        o += bytes([len(chunk) - 1]) + chunk
    return o

# MacPaint: 512-byte header, 720 rows of 72 bytes; a 13 x 7 block of bits
# at the top left (1 black).
bits = [[(r + c) % 3 == 0 for c in range(W)] for r in range(H)]
page = b''
for y in range(720):
    row = bytearray(72)
    if y < H:
        for c in range(W):
            if bits[y][c]: row[c >> 3] |= 0x80 >> (c & 7)
    page += b'\xb9\x00' if not any(row) else packbits(bytes(row))  # 72 zeros as one run
save('page.mac', bytes(512) + page)
# The top-left 16 x 8 of the page.
save('page.gray', bytes(0 if (y < H and c < W and bits[y][c]) else 255 for y in range(8) for c in range(16)))

# ThunderScan, kind 5: 5-bit values v = 31 - grey / 8 as nibble and low bit.
rec = (W + 1) // 2 + (W + 7) // 8
head = bytearray(512)
struct.pack_into('>HHHHI', head, 6, H, W, 5, 100, 0)
struct.pack_into('>I', head, 20, 512 + (H + 2) * rec)
body = b''
five = []
for r in range(H):
    vs = [31 - grey[r * W + c] // 8 for c in range(W)]
    five += vs
    nib = bytearray((W + 1) // 2); low = bytearray((W + 7) // 8)
    for c, v in enumerate(vs):
        nib[c >> 1] |= (v >> 1) << (0 if c & 1 else 4)
        if v & 1: low[c >> 3] |= 0x80 >> (c & 7)
    body += bytes(nib) + bytes(low)
save('grey5.scan', bytes(head) + body + bytes(2 * rec) + bytes(H * ((W + 15) // 16) * 2))
save('grey5.gray', bytes(255 - ((v << 3) | (v >> 2)) for v in five))

# Scitex CT: grey, inches, 13 x 7 at 72 per inch; rows padded to even.
ct = bytearray(2048)
ct[0:80] = b'fixture'.ljust(80)
ct[80:82] = b'CT'
ct[1024] = 1; ct[1025] = 1
struct.pack_into('>H', ct, 1026, 8)
ct[1028:1042] = b'+.97222222E-01'; ct[1042:1056] = b'+.18055555E+00'
ct[1056:1068] = b'+00000000007'; ct[1068:1080] = b'+00000000013'
save('grey.ct', bytes(ct) + b''.join(grey[r * W:(r + 1) * W] + b'\0' for r in range(H)))
save('grey.gray', grey)

# Pixar, 12-bit dumped, two tiles of 7 x 8 and 7 x 5, RGB.
rgb = bytes((r * 30 + c * 7 + k * 80) % 256 for r in range(H) for c in range(W) for k in range(3))
ph = bytearray(512)
struct.pack_into('<IH', ph, 0, 59520, 1)
struct.pack_into('<HHHHHHH', ph, 416, H, W, H, 8, 14, 3, 1024)
tiles = []
for k0 in (0, 8):
    t = b''
    for r in range(H):
        for c in range(k0, k0 + 8):
            for k in range(3):
                v = rgb[(r * W + c) * 3 + k] << 3 if c < W else 0
                t += struct.pack('<H', v)
    tiles.append(t)
table = struct.pack('<II', 528, len(tiles[0])) + struct.pack('<II', 528 + len(tiles[0]), len(tiles[1]))
save('rgb12.pxr', bytes(ph) + table + tiles[0] + tiles[1])
save('rgb12.rgb', rgb)

# ILBM: 5 planes over a 32-entry CMAP, ByteRun1 rows.
idx = bytes((r * 5 + c) % 32 for r in range(H) for c in range(W))
cmap = bytes(v for i in range(32) for v in (i * 8, 255 - i * 8, (i * 40) % 256))
bmhd = struct.pack('>HHhhBBBBHBBhh', W, H, 0, 0, 5, 0, 1, 0, 0, 1, 1, W, H)
rowb = (W + 15) // 16 * 2
body = b''
for r in range(H):
    planes = b''
    for j in range(5):
        pl = bytearray(rowb)
        for c in range(W):
            if idx[r * W + c] >> j & 1: pl[c >> 3] |= 0x80 >> (c & 7)
        planes += bytes(pl)
    body += packbits(planes)
def chunk(cid, data): return cid + struct.pack('>I', len(data)) + data + (b'\0' if len(data) & 1 else b'')
form = b'ILBM' + chunk(b'BMHD', bmhd) + chunk(b'CMAP', cmap) + chunk(b'BODY', body)
save('indexed5.iff', chunk(b'FORM', form))
save('indexed5.rgb', bytes(cmap[i * 3 + k] for i in idx for k in range(3)))

# The engine's own file: the grey planes as the data fork, its resources
# (header 1000 and a 412-byte style 1002 of version 120) in the companion.
def fork(entries):
    data = b''.join(struct.pack('>I', len(d)) + d for _, _, d in entries)
    types = sorted(set(t for t, _, _ in entries))
    maplen = 30 + 8 * len(types) + 12 * len(entries)
    hdr = struct.pack('>IIII', 256, 256 + len(data), len(data), maplen)
    m = hdr + bytes(8) + struct.pack('>HHH', 28, maplen, len(types) - 1)
    off = 2 + 8 * len(types); tl = b''; refs = b''
    for t in types:
        n = sum(1 for e in entries if e[0] == t)
        tl += t + struct.pack('>HH', n - 1, off); off += 12 * n
    for t in types:
        doff = 0
        for et, eid, d in entries:
            if et == t: refs += struct.pack('>hHB', eid, 0xFFFF, 0) + struct.pack('>I', doff)[1:] + bytes(4)
            doff += 4 + len(d)
    return hdr + bytes(240) + data + m + tl + refs
style = bytearray(412)
struct.pack_into('>HIhhhh', style, 0, 120, 144 << 16, 1, 1, 1, 140)
rsrc = fork([(b'8DOD', 1000, struct.pack('>hhhhh', 1, H, W, 8, 1)), (b'8DOD', 1002, bytes(style)),
             (b'STR ', 7, b'a note')])
save('own.8dod', grey)
save('._own.8dod', struct.pack('>II', 0x00051607, 0x00020000) + bytes(16) + struct.pack('>HIII', 1, 2, 38, len(rsrc)) + rsrc)
save('own.gray', grey)
PY

echo "make-fixtures: done"
