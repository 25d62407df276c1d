#!/usr/bin/python3
"""Prints every STRIDE-th glyph of the 'CFF ' table of FONT (face FACE) as fontTools
draws it: "glyph INDEX WIDTH", then "M x y", "L x y" and "C x1 y1 x2 y2 x3 y3" lines
with absolute coordinates (three decimals); closePath and endPath are left out.

Usage: outline_oracle.py FONT FACE STRIDE
"""
import sys

from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont


def main(path, face, stride):
    top = TTFont(path, fontNumber=face, lazy=True)["CFF "].cff.topDictIndex[0]
    out = []
    for gid in range(0, len(top.charset), stride):
        cs = top.CharStrings[top.charset[gid]]
        pen = RecordingPen()
        cs.draw(pen)
        out.append("glyph %d %.3f" % (gid, cs.width))
        for op, args in pen.value:
            letter = {"moveTo": "M", "lineTo": "L", "curveTo": "C"}.get(op)
            if letter:
                out.append(letter + "".join(" %.3f %.3f" % (x, y) for x, y in args))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
