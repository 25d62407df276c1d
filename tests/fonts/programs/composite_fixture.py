#!/usr/bin/python3
"""Builds a TrueType font with a chain of composite glyphs: glyph 1 "base" is a square,
glyph 2 "c1" has the component base, glyph k + 1 "ck" the component c(k-1), up to DEPTH;
then "x" (component base) and "y" (component x), for a test to turn into a cycle.

Usage: composite_fixture.py OUT DEPTH
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def boxed(glyph):
    glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax = 0, 0, 500, 500
    return glyph


def main():
    out, depth = sys.argv[1], int(sys.argv[2])
    names = [".notdef", "base"] + ["c%d" % k for k in range(1, depth + 1)] + ["x", "y"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41: "base", 0x42: "c%d" % depth, 0x43: "x", 0x44: "y"})
    glyphs = {}
    pen = TTGlyphPen(None)
    for n in (".notdef", "base"):
        pen = TTGlyphPen(None)
        pen.moveTo((0, 0))
        pen.lineTo((0, 500))
        pen.lineTo((500, 500))
        pen.lineTo((500, 0))
        pen.closePath()
        glyphs[n] = boxed(pen.glyph())
    previous = "base"
    for k in range(1, depth + 1):
        pen = TTGlyphPen(glyphs)
        pen.addComponent(previous, (1, 0, 0, 1, 1, 0))
        glyphs["c%d" % k] = boxed(pen.glyph())
        previous = "c%d" % k
    for n, component in (("x", "base"), ("y", "x")):
        pen = TTGlyphPen(glyphs)
        pen.addComponent(component, (1, 0, 0, 1, 0, 0))
        glyphs[n] = boxed(pen.glyph())
    fb.setupGlyf(glyphs, calcGlyphBounds=False)
    fb.setupHorizontalMetrics({n: (600, 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupOS2()
    fb.setupPost()
    fb.font.recalcBBoxes = False
    fb.save(out)


if __name__ == "__main__":
    main()
