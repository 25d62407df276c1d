#!/usr/bin/python3
"""Builds a TrueType font of N glyphs (.notdef, A, B, then g3 ...; each a box of its own size)
whose only character map is a (1, 0) format 0 subtable over the codes given.

Usage: format0_fixture.py OUT GLYPHS CODE=NAME ...
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable


def box(i):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, 100 + i))
    pen.lineTo((450, 100 + i))
    pen.lineTo((450, 0))
    pen.closePath()
    return pen.glyph()


def main():
    out, count = sys.argv[1], int(sys.argv[2])
    names = [".notdef", "A", "B"] + ["g%d" % i for i in range(3, count)]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({})
    fb.setupGlyf({n: box(i) for i, n in enumerate(names)})
    fb.setupHorizontalMetrics({n: (500, 50) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Format Zero", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    sub = CmapSubtable.newSubtable(0)
    sub.platformID, sub.platEncID, sub.language = 1, 0, 0
    sub.cmap = {int(c): n for c, n in (a.split("=") for a in sys.argv[3:])}
    fb.font["cmap"].tables = [sub]
    fb.save(out)


main()
