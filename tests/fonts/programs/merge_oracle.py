#!/usr/bin/python3
"""Subsets of DejaVu Sans for the merge tests, and the check of a merged font.

Usage: merge_oracle.py subset OUT TEXT [FONT]   (a subset with hinting, glyphs renumbered)
       merge_oracle.py check MERGED TEXT [FONT]   (every character of TEXT maps, through the
                                                   merged cmap, to a glyph whose outline and
                                                   advance equal the original's; prints "ok N"
                                                   or the first difference)
FONT defaults to DejaVu Sans.
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

ORIGINAL = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def outline(font, name):
    from fontTools.pens.recordingPen import DecomposingRecordingPen
    glyphs = font.getGlyphSet()
    pen = DecomposingRecordingPen(glyphs)
    glyphs[name].draw(pen)
    return pen.value, font["hmtx"][name][0]


def main():
    original_path = sys.argv[4] if len(sys.argv) > 4 else ORIGINAL
    if sys.argv[1] == "subset":
        options = subset.Options()
        options.notdef_outline = True
        options.desubroutinize = True  # CFF subsets: no subroutines to tell apart
        # Font-wide values stay those of the font, as in the subsets a PDF embeds.
        font = TTFont(original_path, recalcBBoxes=False)
        sub = subset.Subsetter(options)
        sub.populate(text=sys.argv[3])
        sub.subset(font)
        font.save(sys.argv[2])
        return
    merged = TTFont(sys.argv[2])
    original = TTFont(original_path)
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
