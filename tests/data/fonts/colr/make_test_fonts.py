#!/usr/bin/python3
"""Writes the small fixture fonts of the text tests into this folder.

TavelleColrTest.ttf: a TrueType font with a version 0 COLR table.
  A (U+0041)  plain square outline
  B (U+0042)  colour glyph without outline: three layers, palette entry 0
              (#ff0000), entry 1 (#0000ff at alpha 128), entry 0xFFFF (the
              text's own colour)
  C (U+0043)  plain triangle outline that also has a COLR record (the
              outline wins)
  D (U+0044)  colour glyph whose only layer names a palette entry the
              palette does not have (the text's own colour)
  space       blank, advance 500
  post underline thickness 0 (the drawing falls back to one unit).
TavelleBareTest.ttf: the same outlines without OS/2 and post tables, so the
  font gives no underline or strike-out metrics at all.

Run with the Debian python3-fonttools: /usr/bin/python3 make_test_fonts.py
"""
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables import C_O_L_R_, C_P_A_L_
from fontTools.ttLib.tables.C_O_L_R_ import LayerRecord


def rect(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def triangle():
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((350, 700))
    pen.lineTo((600, 0))
    pen.closePath()
    return pen.glyph()


def empty():
    return TTGlyphPen(None).glyph()


ORDER = [".notdef", "space", "A", "B", "C", "D", "lay1", "lay2", "lay3"]


def build(family, with_colr, with_metrics_tables):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(ORDER)
    fb.setupCharacterMap({0x20: "space", 0x41: "A", 0x42: "B", 0x43: "C", 0x44: "D"})
    glyphs = {
        ".notdef": empty(),
        "space": empty(),
        "A": rect(100, 0, 600, 700),
        "B": empty(),
        "C": triangle(),
        "D": empty(),
        "lay1": rect(0, 0, 700, 700),
        "lay2": rect(100, 100, 600, 600),
        "lay3": rect(200, 200, 500, 500),
    }
    fb.setupGlyf(glyphs)
    # The left side bearing must equal each outline's xMin, or readers shift
    # the outline to match it.
    lsb = {"A": 100, "C": 100, "lay2": 100, "lay3": 200}
    advances = {name: (700, lsb.get(name, 0)) for name in ORDER}
    advances["space"] = (500, 0)
    fb.setupHorizontalMetrics(advances)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,
                yStrikeoutPosition=300, yStrikeoutSize=50)
    fb.setupPost(underlinePosition=-100, underlineThickness=0)
    if with_colr:
        colr = C_O_L_R_.table_C_O_L_R_()
        colr.version = 0
        colr.ColorLayers = {
            "B": [LayerRecord("lay1", 0), LayerRecord("lay2", 1), LayerRecord("lay3", 0xFFFF)],
            "C": [LayerRecord("lay1", 0)],
            "D": [LayerRecord("lay2", 7)],
        }
        fb.font["COLR"] = colr
        cpal = C_P_A_L_.table_C_P_A_L_()
        cpal.version = 0
        cpal.numPaletteEntries = 2
        red = C_P_A_L_.Color(blue=0, green=0, red=255, alpha=255)
        blue = C_P_A_L_.Color(blue=255, green=0, red=0, alpha=128)
        cpal.palettes = [[red, blue]]
        fb.font["CPAL"] = cpal
    if not with_metrics_tables:
        del fb.font["OS/2"]
        del fb.font["post"]
    return fb.font


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build("Tavelle COLR Test", True, True).save(os.path.join(here, "TavelleColrTest.ttf"))
    build("Tavelle Bare Test", False, False).save(os.path.join(here, "TavelleBareTest.ttf"))


if __name__ == "__main__":
    main()
