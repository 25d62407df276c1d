#!/usr/bin/python3
"""Prints what fontTools reads from a TrueType font, one item a line:
"table TAG" for every table, "cmap P E F code:gid ..." for every subtable (codes in
hexadecimal, ascending), "name P ID LANG" for every name record, "head FLAGS XMIN XMAX",
"os2 FIRST LAST BREAK" (hexadecimal), "hhea ADVMAX MINLSB MINRSB XMAXEXTENT NLONG",
"hmtx GID ADVANCE LSB" and "glyph GID x0,x1,..." (the x coordinates of simple glyphs)
for the glyphs given.

Usage: font_dump.py FONT [GID ...]
"""
import sys

from fontTools.ttLib import TTFont


def main():
    font = TTFont(sys.argv[1])
    glyphs = [int(g) for g in sys.argv[2:]]
    out = ["table " + tag for tag in sorted(font.keys()) if tag != "GlyphOrder"]
    if "cmap" in font:
        for t in font["cmap"].tables:
            pairs = " ".join("%X:%d" % (c, font.getGlyphID(n)) for c, n in sorted(t.cmap.items()))
            out.append(("cmap %d %d %d %s" % (t.platformID, t.platEncID, t.format, pairs)).rstrip())
    if "name" in font:
        for n in font["name"].names:
            out.append("name %d %d %X" % (n.platformID, n.nameID, n.langID))
    head = font["head"]
    out.append("head %d %d %d" % (head.flags, head.xMin, head.xMax))
    if "OS/2" in font:
        os2 = font["OS/2"]
        out.append("os2 %X %X %X" % (os2.usFirstCharIndex, os2.usLastCharIndex, getattr(os2, "usBreakChar", 0)))
    hhea = font["hhea"]
    out.append("hhea %d %d %d %d %d" % (hhea.advanceWidthMax, hhea.minLeftSideBearing, hhea.minRightSideBearing,
                                        hhea.xMaxExtent, hhea.numberOfHMetrics))
    order = font.getGlyphOrder()
    for g in glyphs:
        adv, lsb = font["hmtx"][order[g]]
        out.append("hmtx %d %d %d" % (g, adv, lsb))
        glyph = font["glyf"][order[g]]
        if glyph.numberOfContours > 0:
            out.append("glyph %d %s" % (g, ",".join(str(x) for x, _ in glyph.coordinates)))
    sys.stdout.write("\n".join(out) + "\n")


main()
