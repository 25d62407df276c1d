#!/usr/bin/python3
"""Prints what fontTools reads from a TrueType font, one value a line:
"W GID WIDTH" (advance x 1000 / unitsPerEm, six decimals), "N GID NAME" (the post
table's glyph names, left out for names fontTools made up or renamed), "U CODE GID"
(every code point below U+10000 of the best character map).

Usage: truetype_oracle.py FONT [MEMBER]
"""
import sys

from fontTools.ttLib import TTFont


def main():
    member = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    font = TTFont(sys.argv[1], fontNumber=member, lazy=True)
    upem = font["head"].unitsPerEm
    order = font.getGlyphOrder()
    index = {name: i for i, name in enumerate(order)}
    out = []
    metrics = font["hmtx"].metrics
    for gid, name in enumerate(order):
        out.append("W %d %.6f" % (gid, metrics[name][0] * 1000.0 / upem))
    post = font["post"]
    if post.formatType in (1.0, 2.0, 2.5):
        for gid, name in enumerate(order):
            if "#" not in name and not name.startswith("glyph"):
                out.append("N %d %s" % (gid, name))
    for code, name in sorted(font.getBestCmap().items()):
        if code < 0x10000:
            out.append("U %d %d" % (code, index[name]))
    sys.stdout.write("\n".join(out) + "\n")


main()
