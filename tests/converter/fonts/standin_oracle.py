#!/usr/bin/python3
"""What a converted copy of a composite font draws with a CFF program that stands in for it.

Usage: standin_oracle.py OUT.pdf FONT-FILE PSNAME CID=U+XXXX ...
For each CID given (a CID of the first page's font /F1) one line "CID SAME WIDTH ADVANCE":
SAME is 1 when the glyph the CID reaches in the embedded program (through the CFF charset of a
CID-keyed program) has the outline bounds of the glyph that FONT-FILE's font PSNAME (a face of
a collection, or the file's font) maps the Unicode value to, else 0; WIDTH is the CID's width in
/W (or /DW) and ADVANCE the reached glyph's advance in the program (both %.3f).
"""
import base64
import io
import json
import subprocess
import sys

from fontTools.cffLib import CFFFontSet
from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTCollection, TTFont


def installed_face(path, psname):
    try:
        faces = TTCollection(path).fonts
    except Exception:
        faces = [TTFont(path)]
    for face in faces:
        if face["name"].getDebugName(6) == psname:
            return face
    return faces[0]


def bounds(glyphset, name):
    pen = BoundsPen(glyphset)
    glyphset[name].draw(pen)
    return pen.bounds


def main():
    path, font_file, psname = sys.argv[1], sys.argv[2], sys.argv[3]
    wanted = [(int(a.split("=")[0]), int(a.split("=")[1][2:], 16)) for a in sys.argv[4:]]
    text = subprocess.run(["qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=generalized", path],
                          capture_output=True, check=False).stdout
    objects = json.loads(text)["qpdf"][1]

    def value(v):
        while isinstance(v, str) and v.endswith(" R"):
            entry = objects["obj:" + v]
            v = entry.get("value", entry.get("stream"))
        return v

    root = value(objects["trailer"]["value"]["/Root"])
    page = value(root["/Pages"])
    while "/Kids" in page:
        page = value(value(page["/Kids"])[0])
    font = value(value(value(page["/Resources"])["/Font"])["/F1"])
    descendant = value(value(font["/DescendantFonts"])[0])
    descriptor = value(descendant["/FontDescriptor"])
    ref = descriptor["/FontFile3"]
    data = base64.b64decode(objects["obj:" + ref]["stream"]["data"])
    if value(objects["obj:" + ref]["stream"]["dict"].get("/Subtype")) == "/OpenType":
        program = TTFont(io.BytesIO(data))
        glyphset = program.getGlyphSet()
        advance = lambda name: program["hmtx"][name][0] * 1000.0 / program["head"].unitsPerEm
    else:
        cff = CFFFontSet()
        cff.decompile(io.BytesIO(data), None)
        top = cff[cff.fontNames[0]]
        glyphset = top.CharStrings

        def advance(name):
            charstring = top.CharStrings[name]
            charstring.draw(BoundsPen(None))
            return float(charstring.width)
    names = set(glyphset.keys())
    widths = {}
    w = value(descendant.get("/W", []))
    i = 0
    while i < len(w):
        first = value(w[i])
        if isinstance(value(w[i + 1]), list):
            for k, v in enumerate(value(w[i + 1])):
                widths[first + k] = float(value(v))
            i += 2
        else:
            for c in range(first, value(w[i + 1]) + 1):
                widths[c] = float(value(w[i + 2]))
            i += 3
    dw = float(value(descendant.get("/DW", 1000)))
    face = installed_face(font_file, psname)
    face_set = face.getGlyphSet()
    cmap = face.getBestCmap()
    for cid, unicode in wanted:
        name = "cid%05d" % cid
        if name not in names:
            print("%d 0 %.3f 0" % (cid, widths.get(cid, dw)))
            continue
        same = bounds(glyphset, name) == bounds(face_set, cmap[unicode])
        print("%d %d %.3f %.3f" % (cid, 1 if same else 0, widths.get(cid, dw), advance(name)))


main()
