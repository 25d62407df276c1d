#!/usr/bin/python3
"""Builds a small TrueType font with fontTools.fontBuilder.

Usage: truetype_fixture.py OUT [key=value ...]
  upem, advance (of glyph "A"), ascender, descender, xmin, italic (degrees),
  weight, family (sFamilyClass), macstyle, fixed, os2 (0: no OS/2 table),
  cmaps (comma-separated PLATFORM.ENCODING.FORMAT, e.g. 3.1.4,1.0.0),
  post (2 or 3), names (0: no name table), twobyte (1: format-2 subtables of platform 1
  also map the two-byte code 0x8141 to B), symplain (1: the (3,0) map keeps the codes
  below 0x100 as they are), extranames (1: also a trademark record and a German family
  name record)
The glyphs are .notdef, space, A, B, Adieresis, then glyph5 ... glyph9; the character
map gives U+0020 space, U+0041 A, U+0042 B, U+00C4 Adieresis, U+0301 glyph5 (codes
0xF020, 0xF041, ... in the (3,0) map).
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable


def add_composites(glyphs):
    """glyph6: A at half size, offset (100, 51); glyph7: B turned by the two-by-two
    (0, 1, -1, 0), offset (301, 0); glyph8: A, then B anchored with its point 0 on A's
    point 2; glyph9: glyph8 scaled by (0.5, 0.75), then glyph6 and glyph5 (a circle)."""
    from fontTools.ttLib.tables._g_l_y_f import GlyphComponent

    def composite(parts):
        pen = TTGlyphPen(glyphs)
        for name, transform in parts:
            pen.addComponent(name, transform)
        return pen.glyph()

    glyphs["glyph6"] = composite([("A", (0.5, 0, 0, 0.5, 100, 51))])
    glyphs["glyph7"] = composite([("B", (0, 1, -1, 0, 301, 0))])
    g8 = composite([("A", (1, 0, 0, 1, 0, 0)), ("B", (1, 0, 0, 1, 0, 0))])
    anchored = g8.components[1]
    del anchored.x, anchored.y
    anchored.firstPt, anchored.secondPt = 2, 0
    glyphs["glyph8"] = g8
    glyphs["glyph9"] = composite([("glyph8", (0.5, 0, 0, 0.75, 7, 9)), ("glyph6", (1, 0, 0, 1, -20, 0)),
                                  ("glyph5", (1, 0, 0, 1, 0, 0))])


def main():
    out = sys.argv[1]
    opt = dict(a.split("=", 1) for a in sys.argv[2:])
    upem = int(opt.get("upem", 1000))
    order = [".notdef", "space", "A", "B", "Adieresis"] + ["glyph%d" % i for i in range(5, 10)]
    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(order)
    unicode_map = {0x20: "space", 0x41: "A", 0x42: "B", 0xC4: "Adieresis", 0x301: "glyph5"}
    glyphs = {}
    for i, name in enumerate(order):
        pen = TTGlyphPen(None)
        if name == "glyph5":
            # The circle: four points off the curve.
            pen.qCurveTo((0, 100), (100, 200), (200, 100), (100, 0), None)
            pen.closePath()
        elif name not in ("space",):
            pen.moveTo((10, 0))
            pen.lineTo((10, 100 + i))
            pen.lineTo((200, 100 + i))
            pen.closePath()
        glyphs[name] = pen.glyph()
    if opt.get("composites") == "1":
        add_composites(glyphs)
    fb.setupGlyf(glyphs)
    advance = int(opt.get("advance", 600))
    fb.setupHorizontalMetrics({n: (advance if n == "A" else 500, 10) for n in order})
    fb.setupHorizontalHeader(ascent=int(opt.get("ascender", 800)), descent=int(opt.get("descender", -200)))
    fb.setupCharacterMap(unicode_map)
    cmaps = opt.get("cmaps")
    if cmaps:
        tables = []
        for spec in cmaps.split(","):
            platform, encoding, fmt = (int(x) for x in spec.split("."))
            st = CmapSubtable.newSubtable(fmt)
            st.platformID, st.platEncID, st.language = platform, encoding, 0
            if platform == 3 and encoding == 0 and opt.get("symplain") == "1":
                st.cmap = {c: n for c, n in unicode_map.items() if c < 0x100}
            elif platform == 3 and encoding == 0:
                st.cmap = {0xF000 | (c & 0xFF): n for c, n in unicode_map.items() if c < 0x100}
            elif platform == 1 or fmt == 0:
                st.cmap = {c: n for c, n in unicode_map.items() if c < 0x100}
            else:
                st.cmap = dict(unicode_map)
            if fmt == 6 and not (platform == 3 and encoding == 0):
                st.cmap = {c: n for c, n in st.cmap.items() if c >= 0x20 and c < 0x100}
            if fmt == 2 and platform == 1 and opt.get("twobyte") == "1":
                st.cmap[0x8141] = "B"
            tables.append(st)
        fb.font["cmap"].tables = tables
    if opt.get("names", "1") != "0":
        fb.setupNameTable({"familyName": "Fixture Sans", "styleName": "Regular",
                           "psName": opt.get("psname", "Fixture Sans-Regular")})
    if opt.get("extranames") == "1":
        fb.font["name"].setName("Trade", 7, 3, 1, 0x409)
        fb.font["name"].setName("Familie", 1, 3, 1, 0x407)
    if opt.get("os2", "1") != "0":
        fb.setupOS2(usWeightClass=int(opt.get("weight", 400)), sFamilyClass=int(opt.get("family", 0x0800)),
                    sxHeight=500, sCapHeight=700, version=2)
    fb.setupPost(isFixedPitch=int(opt.get("fixed", 0)), italicAngle=float(opt.get("italic", 0)),
                 keepGlyphNames=opt.get("post", "2") != "3")
    head = fb.font["head"]
    head.macStyle = int(opt.get("macstyle", 0))
    fb.save(out)
    # The box as given: read again without recalculation.
    font = TTFont(out, recalcBBoxes=False)
    head = font["head"]
    head.xMin = int(opt.get("xmin", 0))
    head.yMin, head.xMax, head.yMax = -200, 900, 900
    font.save(out)


main()
