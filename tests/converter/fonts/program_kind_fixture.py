#!/usr/bin/python3
"""A page whose one embedded font holds a program of some kind under some descriptor key, and
what a converted copy of it holds.

Usage:
  program_kind_fixture.py make OUT.pdf SUBTYPE FORMAT KEY [strings]
      SUBTYPE is the font's (Type1, TrueType) or its descendant's (CIDFontType0, CIDFontType2,
      under an Identity-H Type0 font); FORMAT the program's: "t1" (Type 1, made here), "cff" (a
      bare name-keyed CFF font), "otf" (OpenType with CFF outlines) or "ttf" (TrueType), each with
      the glyphs A, B and C, boxes of heights of their own; KEY the descriptor key it stands
      under (FontFile, FontFile2, FontFile3; FontFile3 with /Subtype /OpenType for otf and ttf).
      A simple font shows "ABC" in WinAnsiEncoding. A composite font shows the CIDs of the
      glyphs A, B and C (their glyph indices), and for a Type 1 program, whose glyphs are not in
      the order of its built-in encoding, the CIDs 65, 322 and 67: the glyphs of the encoding at
      each CID's low byte. With "strings" the fonts' /BaseFont and the descriptor's /FontName
      are strings, not names.
  program_kind_fixture.py make-map OUT.pdf
      A CIDFontType0 font with an OpenType CFF program whose /CIDToGIDMap stream sends the shown
      CIDs 10, 11 and 12 to the glyphs A, B and C.
  program_kind_fixture.py make-shared OUT.pdf [reference]
      One descriptor with the Type 1 program of "make" serves two CIDFontType0 descendants (the
      first shows the CIDs 65 and 66 at a width of 600, the second CID 67 at 700) and a simple
      Type1 font that shows "AB". With "reference" the two composite fonts are simple ones that
      show "AB" and "C" at those widths.
  program_kind_fixture.py read OUT.pdf
      One line: "SUBTYPE KEY STREAM-SUBTYPE KIND NAMES", SUBTYPE the font's or its descendant's,
      STREAM-SUBTYPE "-" when the stream has none, KIND the program read with fontTools: "t1",
      "cff", "cid-cff" (CID-keyed), "otf", "cid-otf" or "ttf"; an OpenType program must hold
      every table a reader needs (cmap, head, hhea, hmtx, maxp, name, OS/2, post) or KIND is
      "incomplete-otf"; NAMES is "names" when the fonts' /BaseFont and the descriptor's /FontName
      are names, else "strings".
"""
import io
import os
import sys

from fontTools.cffLib import CFFFontSet
from fontTools.fontBuilder import FontBuilder
from fontTools.misc import eexec
from fontTools.misc.psCharStrings import T1CharString
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_font_util import ReadPdf, write_pdf  # noqa: E402

# Advance and box height of each glyph (thousandths of the em).
GLYPHS = {"A": (600, 500), "B": (650, 600), "C": (700, 700)}
NOTDEF = (500, 0)


def box(pen, width, height):
    pen.moveTo((50, 0))
    pen.lineTo((50, height))
    pen.lineTo((width - 50, height))
    pen.lineTo((width - 50, 0))
    pen.closePath()


def sfnt(fmt):
    order = [".notdef"] + list(GLYPHS)
    metrics = dict(GLYPHS, **{".notdef": NOTDEF})
    fb = FontBuilder(1000, isTTF=fmt == "ttf")
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord(n): n for n in GLYPHS})
    if fmt == "ttf":
        glyphs = {}
        for n in order:
            pen = TTGlyphPen(None)
            if metrics[n][1]:
                box(pen, *metrics[n])
            glyphs[n] = pen.glyph()
        fb.setupGlyf(glyphs)
    else:
        charstrings = {}
        for n in order:
            pen = T2CharStringPen(metrics[n][0], None)
            if metrics[n][1]:
                box(pen, *metrics[n])
            charstrings[n] = pen.getCharString()
        fb.setupCFF("KindFixture", {"FullName": "Kind Fixture"}, charstrings, {})
    fb.setupHorizontalMetrics({n: (metrics[n][0], 50) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Kind Fixture", "styleName": "Regular", "psName": "KindFixture"})
    fb.setupOS2(sxHeight=500, sCapHeight=700)
    fb.setupPost()
    data = io.BytesIO()
    fb.save(data)
    if fmt == "cff":
        return TTFont(io.BytesIO(data.getvalue())).reader["CFF "]
    return data.getvalue()


def type1():
    """A Type 1 font of the glyphs in the order C, A, B after .notdef, encoded at their letters."""
    def charstring(width, height):
        program = [50, width, "hsbw"]
        if height:
            program += [0, 0, "rmoveto", 0, height, "rlineto", width - 100, 0, "rlineto", 0, -height, "rlineto",
                        "closepath"]
        c = T1CharString(program=program + ["endchar"])
        c.compile()
        return eexec.encrypt(b"\0\0\0\0" + c.bytecode, 4330)[0]
    encoding = "".join("dup %d /%s put\n" % (ord(n), n) for n in GLYPHS)
    clear = ("%!FontType1-1.0: KindFixture 001\n12 dict begin\n/FontName /KindFixture def\n/FontType 1 def\n"
             "/PaintType 0 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 700 700} readonly def\n"
             "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n" + encoding + "readonly def\n"
             "currentdict end\ncurrentfile eexec\n").encode("latin-1")
    order = [(".notdef", NOTDEF), ("C", GLYPHS["C"]), ("A", GLYPHS["A"]), ("B", GLYPHS["B"])]
    private = (b"dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
               b"/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n/BlueValues [] ND\n"
               b"/MinFeature {16 16} ND\n/password 5839 def\n/lenIV 4 def\n/Subrs 0 array ND\n"
               b"2 index /CharStrings %d dict dup begin\n" % len(order))
    for name, (width, height) in order:
        data = charstring(width, height)
        private += b"/%s %d RD " % (name.encode(), len(data)) + data + b" ND\n"
    private += b"end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n"
    encrypted = eexec.encrypt(b"\0\0\0\0" + private, 55665)[0]
    return clear, encrypted, (("0" * 64 + "\n") * 8 + "cleartomark\n").encode()


def page(out, font_bodies, content, strings=False):
    if strings:
        font_bodies = [b if b"stream" in b else b.replace(b"/BaseFont /KindFixture", b"/BaseFont (KindFixture)")
                       .replace(b"/FontName /KindFixture", b"/FontName (KindFixture)") for b in font_bodies]
    write_pdf(out, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 240 100] /Resources << /Font << /F1 4 0 R >> >> "
        b"/Contents 5 0 R >>",
        font_bodies[0],
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    ] + font_bodies[1:])


DESCRIPTOR = (b"<< /Type /FontDescriptor /FontName /KindFixture /Flags 32 /FontBBox [0 0 700 700] /ItalicAngle 0 "
              b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /%s 7 0 R >>")
TYPE0 = b"<< /Type /Font /Subtype /Type0 /BaseFont /KindFixture /Encoding /Identity-H /DescendantFonts [8 0 R] >>"


def make(out, subtype, fmt, key, strings=False):
    if fmt == "t1":
        parts = type1()
        data = b"".join(parts)
        lengths = b"/Length1 %d /Length2 %d /Length3 %d" % tuple(len(p) for p in parts)
    else:
        data = sfnt(fmt)
        lengths = b"/Length1 %d" % len(data)
    if key == "FontFile3":
        lengths = b"/Subtype /" + (b"OpenType" if fmt in ("otf", "ttf") else b"Type1C")
    stream = b"<< /Length %d " % len(data) + lengths + b" >>\nstream\n" + data + b"\nendstream"
    descriptor = DESCRIPTOR % key.encode()
    widths = b" ".join(b"%d" % GLYPHS[n][0] for n in GLYPHS)
    if subtype in ("Type1", "TrueType"):
        font = (b"<< /Type /Font /Subtype /" + subtype.encode() + b" /BaseFont /KindFixture /FirstChar 65 "
                b"/LastChar 67 /Widths [" + widths + b"] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>")
        page(out, [font, descriptor, stream], b"BT /F1 48 Tf 20 30 Td (ABC) Tj ET", strings)
        return
    cids = [65, 322, 67] if fmt == "t1" else [1, 2, 3]
    descendant = (b"<< /Type /Font /Subtype /" + subtype.encode() + b" /BaseFont /KindFixture /CIDSystemInfo "
                  b"<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /W [" +
                  b" ".join(b"%d [%d]" % (c, GLYPHS[n][0]) for c, n in zip(cids, GLYPHS)) + b"] >>")
    content = b"BT /F1 48 Tf 20 30 Td <" + b"".join(b"%04X" % c for c in cids) + b"> Tj ET"
    page(out, [TYPE0, descriptor, stream, descendant], content, strings)


def make_map(out):
    data = sfnt("otf")
    cid_map = bytearray(2 * 13)
    for cid, gid in ((10, 1), (11, 2), (12, 3)):
        cid_map[2 * cid + 1] = gid
    descendant = (b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KindFixture /CIDSystemInfo << /Registry (Adobe) "
                  b"/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /W [10 [600 650 700]] "
                  b"/CIDToGIDMap 9 0 R >>")
    page(out, [TYPE0, DESCRIPTOR % b"FontFile3",
               b"<< /Length %d /Subtype /OpenType >>\nstream\n" % len(data) + data + b"\nendstream", descendant,
               b"<< /Length %d >>\nstream\n" % len(cid_map) + bytes(cid_map) + b"\nendstream"],
         b"BT /F1 48 Tf 20 30 Td <000A000B000C> Tj ET")


def make_shared(out, reference=False):
    parts = type1()
    data = b"".join(parts)
    stream = (b"<< /Length %d /Length1 %d /Length2 %d /Length3 %d >>\nstream\n" % ((len(data),) + tuple(map(len, parts))) +
              data + b"\nendstream")

    def descendant(width):
        return (b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KindFixture /CIDSystemInfo << /Registry (Adobe) "
                b"/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW %d >>" % width)
    simple = (b"<< /Type /Font /Subtype /Type1 /BaseFont /KindFixture /FirstChar 65 /LastChar 67 /Widths [600 650 700] "
              b"/Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>")
    fonts = [TYPE0, descendant(600), TYPE0.replace(b"[8 0 R]", b"[10 0 R]"), descendant(700)]
    content = b"BT /F1 48 Tf 20 30 Td <00410042> Tj /F2 48 Tf <0043> Tj /F3 48 Tf (AB) Tj ET"
    if reference:
        fonts = [simple.replace(b"[600 650 700]", b"[600 600 700]"), b"<< >>", simple.replace(b"[600 650 700]", b"[700 700 700]"),
                 b"<< >>"]
        content = b"BT /F1 48 Tf 20 30 Td (AB) Tj /F2 48 Tf (C) Tj /F3 48 Tf (AB) Tj ET"
    write_pdf(out, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] /Resources << /Font << /F1 4 0 R /F2 9 0 R "
        b"/F3 11 0 R >> >> /Contents 5 0 R >>",
        fonts[0],
        page_content(content),
        DESCRIPTOR % b"FontFile",
        stream,
        fonts[1],
        fonts[2],
        fonts[3],
        simple,
    ])


def page_content(content):
    return b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"


def kind(data):
    if data[:4] in (b"OTTO", b"\0\1\0\0", b"true"):
        font = TTFont(io.BytesIO(data))
        if "CFF " not in font:
            return "ttf"
        needed = ("cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post")
        if any(tag not in font for tag in needed):
            return "incomplete-otf"
        font["cmap"], font["name"]  # both must read
        cid = hasattr(font["CFF "].cff.topDictIndex[0], "ROS")
        return "cid-otf" if cid else "otf"
    if data[:1] == b"\1":
        fontset = CFFFontSet()
        fontset.decompile(io.BytesIO(data), None)
        return "cid-cff" if hasattr(fontset.topDictIndex[0], "ROS") else "cff"
    return "t1" if data[:2] == b"%!" else "unknown"


def read(path):
    pdf = ReadPdf.__new__(ReadPdf)
    try:
        ReadPdf.__init__(pdf, path)
        font = pdf.descendant
    except (KeyError, TypeError):
        font = pdf.font
    descriptor = pdf.value(font["/FontDescriptor"])
    names = [pdf.font.get("/BaseFont"), font.get("/BaseFont"), descriptor.get("/FontName")]
    names = "names" if all(isinstance(n, str) and n.startswith("/") for n in names) else "strings"
    for key in ("/FontFile", "/FontFile2", "/FontFile3"):
        if key in descriptor:
            ref = descriptor[key]
            subtype = pdf.value(ref).get("/Subtype", "/-")
            print(font["/Subtype"][1:], key[1:], subtype[1:], kind(pdf.stream_data(ref)), names)
            return
    print(font["/Subtype"][1:], "-", "-", "none", names)


def main():
    if sys.argv[1] == "make":
        make(*sys.argv[2:6], strings=sys.argv[6:7] == ["strings"])
    elif sys.argv[1] == "make-map":
        make_map(sys.argv[2])
    elif sys.argv[1] == "make-shared":
        make_shared(sys.argv[2], sys.argv[3:4] == ["reference"])
    else:
        read(sys.argv[2])


if __name__ == "__main__":
    main()
