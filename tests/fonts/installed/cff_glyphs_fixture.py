#!/usr/bin/python3
"""A font of many glyphs, for the tests of glyphs read as used.

Usage: cff_glyphs_fixture.py OUT COUNT [ttf|ttflong]
    Writes the font "GlyphsAsUsed-Regular": .notdef and COUNT glyphs g1..gCOUNT, glyph k a
    rectangle 100 + k units wide (every outline differs) with advance 500 + k, mapped from
    U+4E00 + k - 1. As an OpenType font with CFF outlines a local subroutine draws the bottom
    edge of every rectangle; with "ttf" it is a TrueType font (glyf outlines) whose last glyph is
    a composite of glyphs 1 and 2, the second moved up by 300 units. With "ttflong" the top edge
    of each rectangle has 200 points more, so that glyf needs a long loca.
"""
import sys

from fontTools.cffLib import SubrsIndex
from fontTools.fontBuilder import FontBuilder
from fontTools.misc.psCharStrings import T2CharString
from fontTools.pens.ttGlyphPen import TTGlyphPen


def setup_glyf(fb, names, count, extra):
    glyphs = {}
    for k, name in enumerate(names):
        pen = TTGlyphPen(None)
        if k > 0:
            pen.moveTo((0, 0))
            pen.lineTo((0, 700))
            for i in range(1, extra + 1):
                pen.lineTo(((100 + k) * i // (extra + 1), 700 + i % 2))
            pen.lineTo((100 + k, 700))
            pen.lineTo((100 + k, 0))
            pen.closePath()
        glyphs[name] = pen.glyph()
    pen = TTGlyphPen(glyphs)
    pen.addComponent("g1", (1, 0, 0, 1, 0, 0))
    pen.addComponent("g2", (1, 0, 0, 1, 0, 300))
    glyphs["g%d" % count] = pen.glyph()
    fb.setupGlyf(glyphs)


def main():
    out, count = sys.argv[1], int(sys.argv[2])
    kind = sys.argv[3] if len(sys.argv) > 3 else ""
    ttf = kind.startswith("ttf")
    names = [".notdef"] + ["g%d" % k for k in range(1, count + 1)]
    fb = FontBuilder(1000, isTTF=ttf)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x4E00 + k - 1: "g%d" % k for k in range(1, count + 1)})
    if ttf:
        setup_glyf(fb, names, count, 200 if kind == "ttflong" else 0)
        finish(fb, names, out)
        return
    charstrings = {".notdef": T2CharString(program=[500, "endchar"])}
    for k in range(1, count + 1):
        # Subroutine 0 is called with the bias of fewer than 1240 subroutines, 107.
        charstrings["g%d" % k] = T2CharString(
            program=[500 + k, 10, 10, "rmoveto", -107, "callsubr", k, 0, "rlineto", 0, 700, "rlineto",
                     -(100 + k), 0, "rlineto", "endchar"])
    fb.setupCFF("GlyphsAsUsed-Regular", {"FullName": "Glyphs As Used"}, charstrings, {})
    cff = fb.font["CFF "].cff
    private = cff.topDictIndex[0].Private
    private.Subrs = SubrsIndex()
    private.Subrs.append(T2CharString(program=[100, 0, "rlineto", "return"]))
    for cs in charstrings.values():
        cs.private = private
        cs.globalSubrs = cff.GlobalSubrs
    finish(fb, names, out)


def finish(fb, names, out):
    fb.setupHorizontalMetrics({n: (500 + i, 0) for i, n in enumerate(names)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Glyphs As Used", "styleName": "Regular", "psName": "GlyphsAsUsed-Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save(out)


if __name__ == "__main__":
    main()
