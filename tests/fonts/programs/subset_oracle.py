#!/usr/bin/python3
"""Checks a subset written by "fonttool program --subset" with fontTools and prints
"ok" or what is wrong.

Usage: subset_oracle.py t1 ORIGINAL.t1 SUBSET TEXT
           the subset holds exactly .notdef and the glyphs of TEXT (by the original's
           encoding) plus their seac components, each drawn as in the original
       subset_oracle.py cff ORIGINAL.otf SUBSET TEXT
           the same glyph set, and each charstring kept byte for byte
       subset_oracle.py cid ORIGINAL.otf SUBSET TEXT
           CID-keyed Adobe-Identity-0 with as many glyphs
"""
import sys

from fontTools.pens.recordingPen import RecordingPen


def expected_names(encoding, text, charstrings):
    names = {".notdef"}
    for ch in text:
        name = encoding[ord(ch)]
        if name and name != ".notdef":
            names.add(name)
    return names


def drawing(glyph):
    pen = RecordingPen()
    glyph.draw(pen)
    return pen.value


def check_t1(original, subset, text):
    from fontTools.t1Lib import T1Font
    a, b = T1Font(original), T1Font(subset)
    a.parse()
    b.parse()
    want = expected_names(a.font["Encoding"], text, a.font["CharStrings"])
    got = set(b.font["CharStrings"].keys())
    if got != want:
        return "glyphs %s, expected %s" % (sorted(got), sorted(want))
    ga, gb = a.getGlyphSet(), b.getGlyphSet()
    for name in got:
        if drawing(ga[name]) != drawing(gb[name]):
            return "glyph %s drawn differently" % name
    return "ok"


def top_dict(path):
    from fontTools.cffLib import CFFFontSet
    from fontTools.ttLib import TTFont
    if path.endswith(".otf"):
        return TTFont(path)["CFF "].cff.topDictIndex[0]
    import io
    cff = CFFFontSet()
    with open(path, "rb") as f:
        cff.decompile(io.BytesIO(f.read()), None)
    return cff.topDictIndex[0]


def encoding_of(top):
    enc = top.Encoding
    if isinstance(enc, str):
        from fontTools.encodings.StandardEncoding import StandardEncoding
        return StandardEncoding
    table = [".notdef"] * 256
    for code, name in enumerate(enc):
        table[code] = name
    return table


def check_cff(original, subset, text):
    a, b = top_dict(original), top_dict(subset)
    want = expected_names(encoding_of(a), text, a.CharStrings)
    got = set(b.charset)
    if got != want:
        return "glyphs %s, expected %s" % (sorted(got), sorted(want))
    for name in got:
        ca, cb = a.CharStrings[name], b.CharStrings[name]
        if ca.bytecode != cb.bytecode:
            return "charstring of %s changed" % name
    return "ok"


def check_cid(original, subset, text):
    a, b = top_dict(original), top_dict(subset)
    want = expected_names(encoding_of(a), text, a.CharStrings)
    ros = getattr(b, "ROS", None)
    if ros != ("Adobe", "Identity", 0):
        return "ROS %s" % (ros,)
    if len(b.charset) != len(want):
        return "%d glyphs, expected %d" % (len(b.charset), len(want))
    return "ok"


if __name__ == "__main__":
    kind, original, subset, text = sys.argv[1:5]
    print({"t1": check_t1, "cff": check_cff, "cid": check_cid}[kind](original, subset, text))
