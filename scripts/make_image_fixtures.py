#!/usr/bin/env python3
"""Writes the small images under tests/data/scene/images/ (standard library only).

Each file holds pixels whose decoded straight RGBA the tests state exactly.
Run from anywhere; the files are committed, so this is only needed to change them.
"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'data', 'scene', 'images')


def png(path, width, height, colour_type, bit_depth, rows, plte=None, trns=None):
    def chunk(kind, data):
        c = struct.pack('>I', len(data)) + kind + data
        return c + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b''.join(b'\x00' + r for r in rows)
    data = b'\x89PNG\r\n\x1a\n'
    data += chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, bit_depth, colour_type, 0, 0, 0))
    if plte is not None:
        data += chunk(b'PLTE', b''.join(bytes(c) for c in plte))
    if trns is not None:
        data += chunk(b'tRNS', bytes(trns))
    data += chunk(b'IDAT', zlib.compress(raw, 9))
    data += chunk(b'IEND', b'')
    with open(os.path.join(OUT, path), 'wb') as f:
        f.write(data)


def rgba_rows(pixels):
    return [b''.join(bytes(p) for p in row) for row in pixels]


def tiff_rgba(path, pixels, alpha=True):
    """Uncompressed little-endian TIFF, 8-bit RGB(A), unassociated alpha, one strip."""
    h, w = len(pixels), len(pixels[0])
    spp = 4 if alpha else 3
    body = b''.join(bytes(p[:spp]) for row in pixels for p in row)
    entries = []
    extra = b''
    # Offsets: header 8, then pixel data, then bits-per-sample array, then the IFD.
    data_off = 8
    bps_off = data_off + len(body)
    bps = struct.pack('<' + 'H' * spp, *([8] * spp))
    ifd_off = bps_off + len(bps)
    if ifd_off % 2:
        bps += b'\x00'
        ifd_off += 1
    def e(tag, typ, count, value):
        entries.append(struct.pack('<HHII', tag, typ, count, value))
    e(256, 4, 1, w)                 # ImageWidth
    e(257, 4, 1, h)                 # ImageLength
    e(258, 3, spp, bps_off)         # BitsPerSample
    e(259, 3, 1, 1)                 # Compression: none
    e(262, 3, 1, 2)                 # Photometric: RGB
    e(273, 4, 1, data_off)          # StripOffsets
    e(277, 3, 1, spp)               # SamplesPerPixel
    e(278, 4, 1, h)                 # RowsPerStrip
    e(279, 4, 1, len(body))         # StripByteCounts
    e(284, 3, 1, 1)                 # PlanarConfig: contiguous
    if alpha:
        e(338, 3, 1, 2)             # ExtraSamples: unassociated alpha
    ifd = struct.pack('<H', len(entries)) + b''.join(entries) + struct.pack('<I', 0) + extra
    with open(os.path.join(OUT, path), 'wb') as f:
        f.write(b'II*\x00' + struct.pack('<I', ifd_off) + body + bps + ifd)


def main():
    os.makedirs(OUT, exist_ok=True)
    # 2x2 straight RGBA: opaque red, half-transparent brown, transparent (colour dropped), opaque blue.
    quad = [[(255, 0, 0, 255), (128, 64, 0, 128)], [(10, 20, 30, 0), (0, 0, 255, 255)]]
    png('rgba8_2x2.png', 2, 2, 6, 8, rgba_rows(quad))
    # 16-bit RGB: each sample v * 257, so any 16-to-8-bit reduction gives v.
    rows16 = []
    for row in [[(255, 0, 0), (0, 255, 0)], [(0, 0, 255), (12, 34, 56)]]:
        rows16.append(b''.join(struct.pack('>HHH', *(v * 257 for v in p)) for p in row))
    png('rgb16_2x2.png', 2, 2, 2, 16, rows16)
    # Palette with tRNS: opaque green, fully transparent, half-transparent white.
    png('palette_trns_3x1.png', 3, 1, 3, 8, [bytes([0, 1, 2])],
        plte=[(0, 200, 0), (255, 0, 255), (255, 255, 255)], trns=[255, 0, 128])
    # Uniform colours for region averages: left column red, right column blue, top row half-transparent.
    png('avg_2x2.png', 2, 2, 6, 8,
        rgba_rows([[(255, 0, 0, 128), (0, 0, 255, 128)], [(255, 0, 0, 255), (0, 0, 255, 255)]]))
    # 4x2 tiles of known colours for a mosaic.
    tiles = [[(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (255, 255, 0, 255)],
             [(0, 0, 0, 255), (255, 255, 255, 255), (10, 20, 30, 0), (100, 150, 200, 255)]]
    png('tiles_4x2.png', 4, 2, 6, 8, rgba_rows(tiles))
    # Flat art: a 4x4 red square on white in an 8x8 picture.
    art = [[(255, 0, 0, 255) if 2 <= x < 6 and 2 <= y < 6 else (255, 255, 255, 255) for x in range(8)]
           for y in range(8)]
    png('two_colour_8x8.png', 8, 8, 6, 8, rgba_rows(art))
    # A 200x100 picture for the placement transform (plain grey, compresses to nothing).
    png('grey_200x100.png', 200, 100, 0, 8, [bytes([128] * 200)] * 100)
    tiff_rgba('rgba8_2x2.tif', quad)
    tiff_rgba('rgb8_2x1.tif', [[(1, 2, 3, 255), (250, 251, 252, 255)]], alpha=False)


if __name__ == '__main__':
    main()
