#!/usr/bin/python3
"""Prints what fontTools reads from a TrueType font, one value a line:
"W GID WIDTH" (advance x 1000 / unitsPerEm, six decimals), "N GID NAME" (the post
table's glyph names, left out for names fontTools made up or renamed), "U CODE GID"
(every code point below U+10000 of the best character map).

Usage: truetype_oracle.py FONT [MEMBER]
       truetype_oracle.py --outlines FONT STRIDE
       truetype_oracle.py --many FONT...
With --outlines, every STRIDE-th glyph as fontTools draws it with its components
placed (transforms and anchor points applied): "glyph GID", then per contour "M x y",
"L x y", "C x1 y1 x2 y2 x3 y3" (quadratic segments as cubics, three decimals) and "Z";
contours of fewer than three points are left out.
With --many, for each font "font PATH", its lines and the outlines of every glyph, or
"error PATH" when fontTools cannot read it.
"""
import sys

from fontTools.ttLib import TTFont


def num(v):
    r = round(v, 3)
    return "%.3f" % (r + 0.0 if r != 0 else 0.0)


def outlines(path, stride):
    sys.stdout.write("\n".join(outline_lines(path, stride)) + "\n")


def outline_lines(path, stride):
    from fontTools.pens.basePen import BasePen
    from fontTools.ttLib.tables._g_l_y_f import Glyph

    class Pen(BasePen):
        def __init__(self, out):
            BasePen.__init__(self, None)
            self.out = out

        def _moveTo(self, p):
            self.out.append("M %s %s" % (num(p[0]), num(p[1])))

        def _lineTo(self, p):
            self.out.append("L %s %s" % (num(p[0]), num(p[1])))

        def _curveToOne(self, a, b, c):
            self.out.append("C " + " ".join("%s %s" % (num(x), num(y)) for x, y in (a, b, c)))

        def _closePath(self):
            self.out.append("Z")

        _endPath = _closePath

    font = TTFont(path)
    glyf = font["glyf"]
    order = font.getGlyphOrder()
    out = []
    for gid in range(0, len(order), stride):
        g = glyf[order[gid]]
        out.append("glyph %d" % gid)
        if g.numberOfContours == 0:
            continue
        coords, ends, flags = g.getCoordinates(glyf)
        # Contours of fewer than three points draw nothing: left out.
        from fontTools.ttLib.tables._g_l_y_f import GlyphCoordinates
        kept, kept_flags, kept_ends, start = GlyphCoordinates(), bytearray(), [], 0
        for end in ends:
            if end - start + 1 >= 3:
                for i in range(start, end + 1):
                    kept.append(coords[i])
                    kept_flags.append(flags[i])
                kept_ends.append(len(kept) - 1)
            start = end + 1
        flat = Glyph()
        flat.numberOfContours = len(kept_ends)
        flat.coordinates, flat.endPtsOfContours, flat.flags = kept, kept_ends, kept_flags
        flat.program = None
        flat.draw(Pen(out), glyf)
    return out


def main():
    if sys.argv[1] == "--outlines":
        outlines(sys.argv[2], int(sys.argv[3]))
        return
    if sys.argv[1] == "--many":
        for path in sys.argv[2:]:
            try:
                out = value_lines(path, 0) + outline_lines(path, 1)
            except Exception as e:  # fontTools cannot read it: no verdict
                out = ["error %s %s" % (path, type(e).__name__)]
            else:
                out = ["font " + path] + out
            sys.stdout.write("\n".join(out) + "\n")
        return
    member = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    sys.stdout.write("\n".join(value_lines(sys.argv[1], member)) + "\n")


def value_lines(path, member):
    font = TTFont(path, fontNumber=member, lazy=True)
    upem = font["head"].unitsPerEm
    order = font.getGlyphOrder()
    index = {name: i for i, name in enumerate(order)}
    out = []
    metrics = font["hmtx"].metrics
    for gid, name in enumerate(order):
        out.append("W %d %.6f" % (gid, metrics[name][0] * 1000.0 / upem))
    post = font["post"] if "post" in font else None
    if post is not None and post.formatType in (1.0, 2.0, 2.5):
        for gid, name in enumerate(order):
            if "#" not in name and not name.startswith("glyph"):
                out.append("N %d %s" % (gid, name))
    for code, name in sorted((font.getBestCmap() or {}).items()):
        if code < 0x10000:
            out.append("U %d %d" % (code, index[name]))
    return out


main()
