#!/usr/bin/python3
"""Subsets of DejaVu Sans for the merge tests, and the check of a merged font.

Usage: merge_oracle.py subset OUT TEXT     (a subset with hinting, glyphs renumbered)
       merge_oracle.py check MERGED TEXT    (every character of TEXT maps, through the
                                             merged cmap, to a glyph whose outline equals
                                             the original's; prints "ok N" or the first
                                             difference)
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

ORIGINAL = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def outline(font, name):
    glyf = font["glyf"]
    coords, ends, flags = glyf[name].getCoordinates(glyf)
    return list(coords), list(ends), [f & 1 for f in flags], font["hmtx"][name]


def main():
    if sys.argv[1] == "subset":
        options = subset.Options()
        options.notdef_outline = True
        font = TTFont(ORIGINAL)
        sub = subset.Subsetter(options)
        sub.populate(text=sys.argv[3])
        sub.subset(font)
        font.save(sys.argv[2])
        return
    merged = TTFont(sys.argv[2])
    original = TTFont(ORIGINAL)
    mcmap = merged.getBestCmap()
    ocmap = original.getBestCmap()
    count = 0
    for ch in sys.argv[3]:
        u = ord(ch)
        if u not in mcmap:
            print("U+%04X unmapped" % u)
            return
        if outline(merged, mcmap[u]) != outline(original, ocmap[u]):
            print("U+%04X differs" % u)
            return
        count += 1
    print("ok %d" % count)


if __name__ == "__main__":
    main()
