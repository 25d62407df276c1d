#!/usr/bin/python3
"""Prints what fontTools reads of a font written for a PDF font, one item a line:
"cmap P E F code:gid ..." for every subtable (codes in hexadecimal, ascending) or
"cmap none" without subtables, and "metrics ASCENDER YMAX WINDESCENT YMIN".

Usage: installable_oracle.py FONT
"""
import sys

from fontTools.ttLib import TTFont


def main():
    font = TTFont(sys.argv[1])
    out = []
    tables = font["cmap"].tables if "cmap" in font else []
    for t in tables:
        pairs = " ".join("%X:%d" % (c, font.getGlyphID(n)) for c, n in sorted(t.cmap.items()))
        out.append(("cmap %d %d %d %s" % (t.platformID, t.platEncID, t.format, pairs)).rstrip())
    if not tables:
        out.append("cmap none")
    head = font["head"]
    os2 = font["OS/2"] if "OS/2" in font else None
    out.append("metrics %d %d %d %d" % (font["hhea"].ascent, head.yMax,
                                        os2.usWinDescent if os2 else -1, head.yMin))
    print("\n".join(out))


if __name__ == "__main__":
    main()
