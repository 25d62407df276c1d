#!/usr/bin/python3
"""Compares a TrueType font built from a Type 1 (.t1, .pfb) or CFF-based (.otf) font with
the original, glyph by glyph through the built font's cmap: the built outlines must be
quadratic, each glyph's bounds within 2 units and its absolute area within 1% of the
original's, and its advance equal to the original's width. Prints one line per finding
and then "glyphs N", "cmaps P.E ...", "created-offset SECONDS" (head created minus now).

Usage: builder_oracle.py BUILT ORIGINAL [cff]   (cff: the built font keeps CFF outlines)
"""
import sys
import time

from fontTools import agl
from fontTools.pens.areaPen import AreaPen
from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont


def original_glyphs(path):
    if path.endswith(".otf"):
        font = TTFont(path)
        cmap = font.getBestCmap()
        gs = font.getGlyphSet()
        return (lambda u: cmap.get(u)), gs, (lambda name: font["hmtx"][name][0])
    from fontTools.pens.basePen import NullPen
    from fontTools.t1Lib import T1Font
    font = T1Font(path)
    gs = font.getGlyphSet()

    def t1width(name):
        gs[name].draw(NullPen())  # the width is known once the charstring ran
        return gs[name].width

    return (lambda u: agl.UV2AGL.get(u) if agl.UV2AGL.get(u) in gs else None), gs, t1width


def measure(gs, name):
    bounds = BoundsPen(gs)
    area = AreaPen(gs)
    gs[name].draw(bounds)
    gs[name].draw(area)
    return bounds.bounds, abs(area.value)


def outline_differences(label, bgs, bname, ogs, oname):
    """The findings of one glyph against the original: bounds beyond 2 units, area beyond 1 %."""
    out = []
    (bb, barea), (ob, oarea) = measure(bgs, bname), measure(ogs, oname)
    if (bb is None) != (ob is None):
        out.append("%s empty differs" % label)
    elif bb is not None and max(abs(a - b) for a, b in zip(bb, ob)) > 2:
        out.append("%s bounds %s vs %s" % (label, bb, ob))
    if oarea > 0 and abs(barea - oarea) > 0.01 * oarea:
        out.append("%s area %.1f vs %.1f" % (label, barea, oarea))
    return out


def main():
    built = TTFont(sys.argv[1])
    lookup, ogs, width = original_glyphs(sys.argv[2])
    out = []
    if len(sys.argv) > 3 and sys.argv[3] == "cff":
        if "CFF " not in built or "glyf" in built:
            out.append("not a CFF-outline font")
    elif "CFF " in built or "glyf" not in built:
        out.append("not a TrueType-outline font")
    tables = built["cmap"].tables
    bgs = built.getGlyphSet()
    order = built.getGlyphOrder()
    count = 0
    for t in tables:
        for u, bname in sorted(t.cmap.items()):
            oname = lookup(u)
            if oname is None:
                continue
            count += 1
            glyph = built["glyf"][bname] if "glyf" in built else None
            if glyph is None or glyph.isComposite():
                pass
            elif glyph.numberOfContours > 0:
                flags = glyph.flags
                if any(f & 0x80 for f in flags):
                    out.append("U+%04X cubic points" % u)
            out.extend(outline_differences("U+%04X" % u, bgs, bname, ogs, oname))
            adv = built["hmtx"][bname][0]
            if adv != int(width(oname) + 0.5):
                out.append("U+%04X advance %d vs %s" % (u, adv, width(oname)))
    out.append("glyphs %d" % count)
    out.append("cmaps " + " ".join("%d.%d" % (t.platformID, t.platEncID) for t in tables))
    out.append("created-offset %d" % (built["head"].created - (int(time.time()) + 2082844800)))
    print("\n".join(out))


if __name__ == "__main__":
    main()
