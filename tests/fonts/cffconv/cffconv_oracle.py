#!/usr/bin/python3
"""fontTools checks of the CFF conversions. Exit code 0 when the check holds; the
differences are printed (at most 20).

  cffconv_oracle.py import T1 CFF         every glyph of the CFF (read by cffLib) draws as
                                          t1Lib draws the Type 1 glyph, accented characters
                                          decomposed and closePath aside, and its advance is
                                          the hsbw width
  cffconv_oracle.py export SOURCE PFB     t1Lib reads the PFB; every glyph draws as the
                                          CFF of SOURCE (a CFF or an OpenType font) and its
                                          hsbw width is the CFF advance; its /FontName is the
                                          CFF name
  cffconv_oracle.py roundtrip T1 PFB      t1Lib draws every glyph of PFB as the glyph of
                                          T1, with the same width
  cffconv_oracle.py cid SOURCE CFF        CFF is Adobe-Identity-1 with an identity charset,
                                          one Font DICT with the FontMatrix, the Private
                                          values and Subrs of SOURCE, FDSelect all 0, and
                                          every glyph draws as glyph of SOURCE
  cffconv_oracle.py otf OTF CFF           fontTools opens OTF (sfnt version OTTO) and its
                                          'CFF ' table decompiles to the font set of CFF
  cffconv_oracle.py seacfont OUT          writes a small OpenType font whose Aacute is an
                                          accented character (endchar with four operands)
"""
import io
import sys

from fontTools.cffLib import CFFFontSet
from fontTools.encodings.StandardEncoding import StandardEncoding
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.t1Lib import T1Font
from fontTools.ttLib import TTFont


def load_cff(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] in (b"OTTO", b"\x00\x01\x00\x00", b"true"):
        return TTFont(path)["CFF "].cff
    cff = CFFFontSet()
    cff.decompile(io.BytesIO(data), None)
    return cff


def drawing(glyph_set, name):
    pen = DecomposingRecordingPen(glyph_set)
    glyph_set[name].draw(pen)
    out = []
    for op, args in pen.value:
        if op in ("closePath", "endPath"):
            continue
        out.append((op, tuple((round(x, 3), round(y, 3)) for x, y in args)))
    return out


class CFFGlyphs:
    """A glyph set over CharStrings that answers width after drawing."""

    def __init__(self, top):
        self.cs = top.CharStrings

    def __getitem__(self, name):
        return self.cs[name]

    def __contains__(self, name):
        return name in self.cs

    def keys(self):
        return self.cs.keys()


def cff_width(top, name):
    cs = top.CharStrings[name]
    cs.draw(DecomposingRecordingPen(CFFGlyphs(top)))
    return cs.width


def is_seac(charstring):
    """True when the charstring ends with endchar and four (or five) operands."""
    charstring.decompile()
    program = charstring.program
    if not program or program[-1] != "endchar":
        return False
    operands = 0
    for token in reversed(program[:-1]):
        if isinstance(token, str):
            break
        operands += 1
    return operands >= 4


def stems(charstring):
    """The number of stem edges pairs the charstring declares."""
    charstring.decompile()
    count, operands = 0, 0
    for token in charstring.program:
        if isinstance(token, str):
            if token in ("hstem", "vstem", "hstemhm", "vstemhm"):
                count += operands // 2
            operands = 0
        else:
            operands += 1
    return count


def report(errors):
    for e in errors[:20]:
        print(e)
    if errors:
        print("%d differences" % len(errors))
    return 1 if errors else 0


def check_import(t1_path, cff_path):
    t1 = T1Font(t1_path)
    t1.parse()
    t1_glyphs = t1.getGlyphSet()
    top = load_cff(cff_path).topDictIndex[0]
    cff_glyphs = CFFGlyphs(top)
    errors = []
    names = list(t1_glyphs.keys())
    if sorted(names) != sorted(top.charset):
        errors.append("glyph names differ")
    for name in names:
        if name not in cff_glyphs:
            continue
        a, b = drawing(t1_glyphs, name), drawing(cff_glyphs, name)
        if a != b:
            errors.append("%s: outline %s != %s" % (name, a[:3], b[:3]))
        wa, wb = t1_glyphs[name].width, cff_width(top, name)
        if abs(wa - wb) > 1e-3:
            errors.append("%s: width %s != %s" % (name, wa, wb))
    print("%d glyphs" % len(names))
    return report(errors)


def check_export(source, pfb):
    cff = load_cff(source)
    top = cff.topDictIndex[0]
    t1 = T1Font(pfb)
    t1.parse()
    t1_glyphs = t1.getGlyphSet()
    errors = []
    if t1.font["FontName"] != cff.fontNames[0]:
        errors.append("FontName %s != %s" % (t1.font["FontName"], cff.fontNames[0]))
    cff_glyphs = CFFGlyphs(top)
    for name in top.charset:
        if name not in t1_glyphs:
            errors.append("%s missing" % name)
            continue
        a, b = drawing(cff_glyphs, name), drawing(t1_glyphs, name)
        if a != b:
            errors.append("%s: outline %s != %s" % (name, a[:3], b[:3]))
        wa, wb = cff_width(top, name), t1_glyphs[name].width
        if abs(int(wa) - wb) > 1e-3:
            errors.append("%s: width %s != %s" % (name, wa, wb))
    print("%d glyphs" % len(top.charset))
    return report(errors)


def check_roundtrip(t1_path, pfb):
    fonts = []
    for path in (t1_path, pfb):
        font = T1Font(path)
        font.parse()
        fonts.append(font.getGlyphSet())
    a, b = fonts
    errors = []
    if sorted(a.keys()) != sorted(b.keys()):
        errors.append("glyph names differ")
    for name in a.keys():
        if name not in b:
            continue
        if drawing(a, name) != drawing(b, name):
            errors.append("%s: outline %s != %s" % (name, drawing(a, name)[:3], drawing(b, name)[:3]))
        if abs(a[name].width - b[name].width) > 1e-3:
            errors.append("%s: width %s != %s" % (name, a[name].width, b[name].width))
    print("%d glyphs" % len(a.keys()))
    return report(errors)


def check_cid(source, converted):
    top0 = load_cff(source).topDictIndex[0]
    top = load_cff(converted).topDictIndex[0]
    errors = []
    if getattr(top, "ROS", None) != ("Adobe", "Identity", 1):
        errors.append("ROS %s" % (getattr(top, "ROS", None),))
    n = len(top0.charset)
    if top.charset != [".notdef"] + ["cid%05d" % i for i in range(1, n)]:
        errors.append("charset is not the identity")
    if top.CIDCount != n:
        errors.append("CIDCount %d" % top.CIDCount)
    if len(top.FDArray) != 1:
        errors.append("%d Font DICTs" % len(top.FDArray))
    fd = top.FDArray[0]
    if list(fd.rawDict.get("FontMatrix", [])) != list(top0.FontMatrix):
        errors.append("Font DICT matrix %s" % fd.rawDict.get("FontMatrix"))
    for key in ("BlueValues", "OtherBlues", "StdHW", "StdVW", "StemSnapH", "StemSnapV", "BlueScale",
                "defaultWidthX", "nominalWidthX"):
        if getattr(fd.Private, key, None) != getattr(top0.Private, key, None):
            errors.append("Private %s: %s != %s" % (key, getattr(fd.Private, key, None),
                                                    getattr(top0.Private, key, None)))
    subrs0 = [s.bytecode for s in getattr(top0.Private, "Subrs", [])]
    subrs = [s.bytecode for s in getattr(fd.Private, "Subrs", [])]
    if subrs0 != subrs:
        errors.append("Subrs differ")
    if any(top.FDSelect[i] != 0 for i in range(n)):
        errors.append("FDSelect not all 0")
    g0, g1 = CFFGlyphs(top0), CFFGlyphs(top)
    for i, name in enumerate(top0.charset):
        a, b = drawing(g0, name), drawing(g1, top.charset[i])
        if a != b:
            errors.append("%s: outline %s != %s" % (name, a[:3], b[:3]))
        if is_seac(top.CharStrings[top.charset[i]]):
            errors.append("%s: still an accented character" % name)
        elif is_seac(top0.CharStrings[name]):
            # The accent's hints are left out: the stems are the base glyph's.
            base = StandardEncoding[top0.CharStrings[name].program[-3]]
            if stems(top.CharStrings[top.charset[i]]) != stems(top0.CharStrings[base]):
                errors.append("%s: stems %s, the base has %s" % (name, stems(top.CharStrings[top.charset[i]]),
                                                                 stems(top0.CharStrings[base])))
    print("%d glyphs" % n)
    return report(errors)


def check_otf(otf, cff_path):
    font = TTFont(otf)
    errors = []
    if font.sfntVersion != "OTTO":
        errors.append("sfnt version %r" % font.sfntVersion)
    if sorted(font.keys()) != ["CFF ", "GlyphOrder"]:
        errors.append("tables %s" % sorted(font.keys()))
    table = font["CFF "]
    with open(cff_path, "rb") as f:
        raw = f.read()
    if font.reader["CFF "] != raw:
        errors.append("'CFF ' bytes differ from the font set")
    ours = load_cff(cff_path)
    if table.cff.fontNames != ours.fontNames:
        errors.append("names %s != %s" % (table.cff.fontNames, ours.fontNames))
    a, b = table.cff.topDictIndex[0], ours.topDictIndex[0]
    if a.charset != b.charset:
        errors.append("charsets differ")
    for name in a.charset:
        if a.CharStrings[name].bytecode != b.CharStrings[name].bytecode:
            errors.append("%s differs" % name)
    return report(errors)


def seac_font(out):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.misc.psCharStrings import T2CharString

    names = [".notdef", "A", "acute", "Aacute", "space"]
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41: "A", 0xB4: "acute", 0xC1: "Aacute", 0x20: "space"})
    programs = {
        ".notdef": [500, "endchar"],
        "A": [600, 0, 50, "hstem", 100, 40, "vstem", 10, 0, "rmoveto", 300, 700, 300, -700, -40, 0, -260, 600,
              -260, -600, "rlineto", "endchar"],
        "acute": [300, 500, 60, "hstem", 100, 700, "rmoveto", 80, 150, -40, 0, "rlineto", "endchar"],
        "Aacute": [600, 150, 100, 65, 194, "endchar"],
        "space": [250, "endchar"],
    }
    charstrings = {n: T2CharString(program=p) for n, p in programs.items()}
    fb.setupCFF("SeacTest", {"FullName": "Seac Test"}, charstrings, {})
    fb.setupHorizontalMetrics({".notdef": (500, 0), "A": (600, 10), "acute": (300, 100), "Aacute": (600, 10),
                               "space": (250, 0)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "SeacTest", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.save(out)
    return 0


def main(argv):
    commands = {"import": check_import, "export": check_export, "cid": check_cid, "roundtrip": check_roundtrip, "otf": check_otf,
                "seacfont": seac_font}
    return commands[argv[1]](*argv[2:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
