#!/usr/bin/python3
"""Prints glyphs of a font as fontTools draws them, one block per glyph:
"glyph GID NAME WIDTH" (WIDTH = advance x FontMatrix[0] x 1000, three decimals), then
"M x y", "L x y", "C x1 y1 x2 y2 x3 y3" with absolute coordinates and "K NAME dx dy"
for a component; closePath and endPath are left out.

Usage: program_oracle.py t1 FONT.t1 STRIDE
       program_oracle.py cff FONT FACE STRIDE   (the 'CFF ' table of an OpenType font)
       program_oracle.py bare FILE.cff STRIDE   (a bare CFF font set)
"""
import sys

from fontTools.pens.recordingPen import RecordingPen


def num(v):
    r = round(v, 3)
    return "%.3f" % (r + 0.0 if r != 0 else 0.0)


def emit(out, gid, name, width, pen):
    out.append("glyph %d %s %s" % (gid, name, num(width)))
    for op, args in pen.value:
        letter = {"moveTo": "M", "lineTo": "L", "curveTo": "C"}.get(op)
        if letter:
            out.append(letter + "".join(" %s %s" % (num(x), num(y)) for x, y in args))
        elif op == "addComponent":
            out.append("K %s %s %s" % (args[0], num(args[1][4]), num(args[1][5])))


def type1(path, stride):
    from fontTools.t1Lib import T1Font
    font = T1Font(path)
    font.parse()
    scale = font.font["FontMatrix"][0] * 1000
    glyphs = font.getGlyphSet()
    order = list(font.font["CharStrings"].keys())
    out = []
    for gid in range(0, len(order), stride):
        name = order[gid]
        pen = RecordingPen()
        glyphs[name].draw(pen)
        emit(out, gid, name, glyphs[name].width * scale, pen)
    return out


def cff_top(top, stride):
    out = []
    cid = hasattr(top, "ROS")
    for gid in range(0, len(top.charset), stride):
        name = top.charset[gid]
        cs = top.CharStrings[name]
        pen = RecordingPen()
        cs.draw(pen)
        if cid and hasattr(top, "FDArray"):
            fd = top.FDArray[top.FDSelect[gid]]
            m = getattr(fd, "FontMatrix", None) or getattr(top, "FontMatrix", [0.001])
        else:
            m = getattr(top, "FontMatrix", [0.001])
        emit(out, gid, "cid" if cid else name, cs.width * m[0] * 1000, pen)
    return out


def main(argv):
    kind = argv[1]
    if kind == "t1":
        out = type1(argv[2], int(argv[3]))
    elif kind == "cff":
        from fontTools.ttLib import TTFont
        top = TTFont(argv[2], fontNumber=int(argv[3]), lazy=True)["CFF "].cff.topDictIndex[0]
        out = cff_top(top, int(argv[4]))
    else:
        from fontTools.cffLib import CFFFontSet
        cff = CFFFontSet()
        import io
        with open(argv[2], "rb") as f:
            cff.decompile(io.BytesIO(f.read()), None)
        out = cff_top(cff.topDictIndex[0], int(argv[3]))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv)
