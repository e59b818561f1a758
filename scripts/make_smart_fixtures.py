#!/usr/bin/env python3
"""Seed files for the photo-decode and smart-object fuzz targets.

  scripts/make_smart_fixtures.py      (writes under tests/data/fuzz/)

A 16-bit RGBA PNG, a 1-bit palette PNG, text-only / `re f` / three-page /
damaged PDFs, an SVG and an EPS carrying a Base64 source-SVG block. All are
a few hundred bytes; the tests make their own fixtures in code.
"""
import base64
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DECODE = os.path.join(ROOT, "tests/data/fuzz/photo_image_decode")
SMART = os.path.join(ROOT, "tests/data/fuzz/smart_object_source")


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, depth, colour, rows, plte=None):
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0))
    if plte:
        out += chunk(b"PLTE", plte)
    out += chunk(b"IDAT", zlib.compress(b"".join(b"\0" + r for r in rows)))
    return out + chunk(b"IEND", b"")


def pdf(pages, title=None):
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>"]
    kids = b" ".join(b"%d 0 R" % (3 + 2 * i) for i in range(len(pages)))
    objs.append(b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % len(pages))
    for i, content in enumerate(pages):
        objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] /Contents %d 0 R >>" % (4 + 2 * i))
        objs.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    if title:
        objs.append(b"<< /Title (" + title + b") >>")
    out = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objs):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    info = b" /Info %d 0 R" % len(objs) if title else b""
    return out + b"trailer\n<< /Size %d /Root 1 0 R%s >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, info, xref)


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


rgba16 = [b"".join(struct.pack(">HHHH", x * 9000, y * 20000, 40000, 0 if x == 0 else 32768 + x) for x in range(3))
          for y in range(2)]
write(DECODE, "seed_png_rgba16.png", png(3, 2, 16, 6, rgba16))
write(DECODE, "seed_png_palette1.png", png(9, 1, 1, 3, [b"\x81\x80"], b"\x0a\x14\x1e\xc8\x64\x32"))

svg = b'<svg xmlns="http://www.w3.org/2000/svg" width="2in" height="1in"><title>Seed</title><rect width="10" height="10"/></svg>'
write(SMART, "seed_svg.svg", svg)
write(SMART, "seed_text_only.pdf", pdf([b"BT /F1 12 Tf (Hi) Tj ET"], b"Text"))
write(SMART, "seed_re_f.pdf", pdf([b"0 0 10 20 re f 2 0 0 2 10 10 cm 0 0 m 1 1 l S 1 0 0 0 k 0 0 1 1 re W n"]))
write(SMART, "seed_three_pages.pdf", pdf([b"0 0 1 1 re f", b".5 g 0 0 2 2 re f", b"0 0 3 3 re B*"]))
write(SMART, "seed_damaged.pdf", pdf([b"0 0 4 4 re f (unterminated"])[:-40])
block = base64.encodebytes(svg)
write(SMART, "seed_eps_source_block.eps",
      b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 144 72\n%NORVANE-SOURCE-SVG-BEGIN\n" + block +
      b"%NORVANE-SOURCE-SVG-END\nshowpage\n")
write(SMART, "seed_ai_embedded.pdf",
      pdf([b"0 0 1 1 re f"], b"AI").replace(b"%PDF-1.4\n", b"%PDF-1.4\n%NORVANE-SOURCE-SVG-BEGIN\n" + block +
                                            b"%NORVANE-SOURCE-SVG-END\n", 1))
