#!/usr/bin/python3
"""Reads a Type 1 font written by the installable writer (PFB or PFA) with fontTools and
compares its glyphs by name with the original (an OpenType or TrueType font, or a Type 1 .t1): each
glyph's bounds within 2 units, its absolute area within 1 % and its width equal. Prints one
line per finding, then "glyphs N" (glyphs compared), "names N" (glyphs in the font) and
"code C NAME" for every encoding entry other than .notdef.

Usage: type1_oracle.py BUILT ORIGINAL [OLD=NEW ...]   (OLD=NEW: glyph NEW of the built
font is compared with glyph OLD of the original)
"""
import os
import sys

from fontTools.pens.basePen import NullPen
from fontTools.t1Lib import T1Font
from fontTools.ttLib import TTFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from builder_oracle import outline_differences  # noqa: E402


def t1width(gs, name):
    gs[name].draw(NullPen())
    return gs[name].width


def main():
    built = T1Font(sys.argv[1])
    built.parse()
    bgs = built.getGlyphSet()
    original = sys.argv[2]
    if not original.endswith((".t1", ".pfb", ".pfa")):
        ofont = TTFont(original)
        ogs = ofont.getGlyphSet()
        owidth = lambda name: ofont["hmtx"][name][0]
    else:
        ot1 = T1Font(original)
        ogs = ot1.getGlyphSet()
        owidth = lambda name: t1width(ogs, name)
    renamed = dict(a.split("=")[::-1] for a in sys.argv[3:])
    out = []
    count = 0
    for name in sorted(bgs.keys()):
        oname = renamed.get(name, name)
        if name == ".notdef" or oname not in ogs:
            continue
        count += 1
        out.extend(outline_differences(name, bgs, name, ogs, oname))
        if int(t1width(bgs, name) + 0.5) != int(owidth(oname) + 0.5):
            out.append("%s width %s vs %s" % (name, t1width(bgs, name), owidth(oname)))
    out.append("glyphs %d" % count)
    out.append("names %d" % len(bgs.keys()))
    encoding = built.font["Encoding"]
    for code in range(256):
        name = encoding[code] if isinstance(encoding, list) else None
        if name and name != ".notdef":
            out.append("code %d %s" % (code, name))
    print("\n".join(out))


main()
