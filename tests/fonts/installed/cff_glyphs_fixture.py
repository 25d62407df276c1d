#!/usr/bin/python3
"""An OpenType font with CFF outlines of many glyphs, for the tests of glyphs read as used.

Usage: cff_glyphs_fixture.py OUT.otf COUNT
    Writes the font "GlyphsAsUsed-Regular": .notdef and COUNT glyphs g1..gCOUNT, glyph k a
    rectangle 100 + k units wide (every outline differs) with advance 500 + k, mapped from
    U+4E00 + k - 1. A local subroutine draws the bottom edge of every rectangle.
"""
import sys

from fontTools.cffLib import SubrsIndex
from fontTools.fontBuilder import FontBuilder
from fontTools.misc.psCharStrings import T2CharString


def main():
    out, count = sys.argv[1], int(sys.argv[2])
    names = [".notdef"] + ["g%d" % k for k in range(1, count + 1)]
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x4E00 + k - 1: "g%d" % k for k in range(1, count + 1)})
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
    fb.setupHorizontalMetrics({n: (500 + i, 0) for i, n in enumerate(names)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Glyphs As Used", "styleName": "Regular", "psName": "GlyphsAsUsed-Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save(out)


if __name__ == "__main__":
    main()
