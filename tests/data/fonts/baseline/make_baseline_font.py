#!/usr/bin/python3
# Makes TavelleBaselineTest.ttf: 1000 units per em, ascent 800, descent 200,
# x-height 500, a box for "x", and a BASE table whose horizontal baselines
# are hanging 700, ideographic -120, ideographic top 880, math 300 and
# roman 0 (needs python3-fonttools).
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString


def box(x0, y0, x1, y1):
    p = TTGlyphPen(None)
    p.moveTo((x0, y0)); p.lineTo((x0, y1)); p.lineTo((x1, y1)); p.lineTo((x1, y0)); p.closePath()
    return p.glyph()


fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef", "space", "x"])
fb.setupCharacterMap({0x20: "space", 0x78: "x"})
fb.setupGlyf({".notdef": box(50, 0, 450, 700), "space": TTGlyphPen(None).glyph(), "x": box(50, 0, 550, 500)})
fb.setupHorizontalMetrics({".notdef": (500, 50), "space": (250, 0), "x": (600, 50)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Tavelle Baseline Test", "styleName": "Regular"})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200, sxHeight=500, sCapHeight=700)
fb.setupPost()
addOpenTypeFeaturesFromString(fb.font, """
table BASE {
  HorizAxis.BaseTagList hang ideo idtp math romn;
  HorizAxis.BaseScriptList DFLT romn 700 -120 880 300 0, latn romn 700 -120 880 300 0;
} BASE;
""")
fb.save("TavelleBaselineTest.ttf")
