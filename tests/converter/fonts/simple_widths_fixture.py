#!/usr/bin/python3
"""A page with one embedded simple font whose /Widths differ from its program's advances, and
what a converted copy of it measures.

Usage:
  simple_widths_fixture.py make OUT.pdf KIND [twice|shared|damaged|monospaced]
      KIND is the program: "truetype" (FontFile2, 2048 units per em), "cff" (a bare CFF font,
      FontFile3 /Type1C), "opentype" (an OpenType font with CFF outlines, FontFile3 /OpenType),
      or "type1" (the installed NimbusSans-Regular.t1 as FontFile). The first three are made
      with fontTools: every glyph is a box of a height of its own, narrower than the advance.
      The page shows "Hello world" in WinAnsiEncoding; /Widths gives each code a width of 600 but
      "l" 300, unlike the program. With "twice" code 200 names "H" too (/Differences) and is
      shown after the words with a width of 900: one glyph under two widths. With "shared" the
      page shows "Hello" in /F1 and "wrd" in /F2, a second font of the same descriptor: each font
      names its glyphs by /Differences from code 1 on, without a base encoding; /F1 gives them
      the widths 600, 600, 300, 600, /F2 500. With "damaged" the widths of "e" and "o" are
      5e20 and -3e12, beyond what any glyph or a 32-bit integer holds. With "monospaced" every
      letter of the program advances by 600 (the space by 278), so that its hmtx table ends with
      one long metric that the glyphs after it share; the widths differ from its advances for the
      space and "l" only.
  simple_widths_fixture.py read OUT.pdf [FONT]
      One line per code the page shows in the font (F1 unless named; in code order):
      "CODE WIDTH ADVANCE OTHER", the width of
      /Widths, the advance of the code's glyph in the embedded program (thousandths of the em:
      hmtx, the charstring's width, hsbw) and for an OpenType CFF program the width of its
      charstring (else ADVANCE again), each "%.3f".
"""
import io
import os
import re
import sys
import tempfile

from fontTools.agl import UV2AGL
from fontTools.cffLib import CFFFontSet
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.t1Lib import T1Font
from fontTools.ttLib import TTFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_font_util import ReadPdf, write_pdf  # noqa: E402

TEXT = "Hello world"
TYPE1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"
# The program's advances (thousandths of the em).
ADVANCES = {"space": 278, "H": 722, "e": 556, "l": 222, "o": 556, "w": 722, "r": 333, "d": 556}


def box(pen, width, height, cubic):
    pen.moveTo((20, 0))
    pen.lineTo((20, height))
    pen.lineTo((20 + width, height))
    pen.lineTo((20 + width, 0))
    pen.closePath()


def program(kind, monospaced=False):
    upem = 2048 if kind == "truetype" else 1000
    order = [".notdef"] + list(ADVANCES)
    scale = upem / 1000.0
    fb = FontBuilder(upem, isTTF=kind == "truetype")
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20 if n == "space" else ord(n): n for n in ADVANCES})
    own = {n: (a if n == "space" else 600) for n, a in ADVANCES.items()} if monospaced else ADVANCES
    advances = {n: round(a * scale) for n, a in own.items()}
    advances[".notdef"] = round(500 * scale)
    heights = {n: round((300 + 40 * k) * scale) for k, n in enumerate(order)}
    if kind == "truetype":
        glyphs = {}
        for n in order:
            pen = TTGlyphPen(None)
            if n != "space":
                box(pen, advances[n] // 2, heights[n], False)
            glyphs[n] = pen.glyph()
        fb.setupGlyf(glyphs)
    else:
        charstrings = {}
        for n in order:
            pen = T2CharStringPen(advances[n], None)
            if n != "space":
                box(pen, advances[n] // 2, heights[n], True)
            charstrings[n] = pen.getCharString()
        fb.setupCFF("WidthsFixture", {"FullName": "Widths Fixture"}, charstrings, {})
    fb.setupHorizontalMetrics({n: (advances[n], 20) for n in order})
    fb.setupHorizontalHeader(ascent=round(800 * scale), descent=-round(200 * scale))
    fb.setupNameTable({"familyName": "Widths Fixture", "styleName": "Regular", "psName": "WidthsFixture"})
    fb.setupOS2(sxHeight=round(500 * scale), sCapHeight=round(700 * scale))
    fb.setupPost()
    data = io.BytesIO()
    fb.save(data)
    if kind == "cff":
        return TTFont(io.BytesIO(data.getvalue())).reader["CFF "]
    return data.getvalue()


def make(out, kind, twice, shared=False, damaged=False, monospaced=False):
    if kind == "type1":
        data = open(TYPE1, "rb").read()
        start = data.index(b"eexec") + len(b"eexec")
        while data[start:start + 1] in (b"\r", b"\n"):
            start += 1
        file_dict = b"/Length1 %d /Length2 %d /Length3 0" % (start, len(data) - start)
        key = b"FontFile"
    else:
        data = program(kind, monospaced)
        if kind == "truetype":
            file_dict, key = b"/Length1 %d" % len(data), b"FontFile2"
        else:
            file_dict = b"/Subtype /" + (b"Type1C" if kind == "cff" else b"OpenType")
            key = b"FontFile3"
    subtype = b"TrueType" if kind == "truetype" else b"Type1"
    widths = [b"300" if c == ord("l") else b"600" for c in range(32, 201)]
    widths[200 - 32] = b"900"
    if damaged:
        widths[ord("e") - 32], widths[ord("o") - 32] = b"500000000000000000000", b"-3000000000000"
    shown = TEXT.encode("latin-1") + (b" \\310" if twice else b"")
    content = b"BT /F1 24 Tf 10 20 Td (" + shown + b") Tj ET"
    encoding = (b"<< /BaseEncoding /WinAnsiEncoding /Differences [200 /H] >>" if twice
                else b"/WinAnsiEncoding")
    resources = b"/F1 4 0 R"
    first, second = b"/FirstChar 32 /LastChar 200 /Widths [" + b" ".join(widths) + b"]", b""
    if shared:
        content = b"BT /F1 24 Tf 10 20 Td (\\001\\002\\003\\003\\004) Tj ET BT /F2 24 Tf 120 20 Td (\\001\\002\\003) Tj ET"
        resources += b" /F2 8 0 R"
        first = b"/FirstChar 1 /LastChar 4 /Widths [600 600 300 600]"
        encoding = b"<< /Differences [1 /H /e /l /o] >>"
        second = (b"<< /Type /Font /Subtype /" + subtype + b" /BaseFont /WidthsFixture /FirstChar 1 /LastChar 3 "
                  b"/Widths [500 500 500] /Encoding << /Differences [1 /w /r /d] >> /FontDescriptor 5 0 R >>")
    bodies = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 240 60] /Resources << /Font << " + resources + b" >> >> "
        b"/Contents 7 0 R >>",
        b"<< /Type /Font /Subtype /" + subtype + b" /BaseFont /WidthsFixture " + first + b" /Encoding " + encoding +
        b" /FontDescriptor 5 0 R >>",
        b"<< /Type /FontDescriptor /FontName /WidthsFixture /Flags 32 /FontBBox [-100 -250 1100 950] "
        b"/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /" + key + b" 6 0 R >>",
        b"<< /Length %d " % len(data) + file_dict + b" >>\nstream\n" + data + b"\nendstream",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    ] + ([second] if shared else [])
    write_pdf(out, bodies)


class SimpleFontPdf(ReadPdf):
    """The first page and its simple font of the resource name."""

    def __init__(self, path, name):
        try:
            super().__init__(path)
        except (KeyError, TypeError):
            pass
        self.font = self.value(self.value(self.value(self.page["/Resources"])["/Font"])["/" + name])


def glyph_names(pdf, codes):
    """The glyph name of each code by the font's encoding (WinAnsi is the glyph list's for ASCII)."""
    names = {c: ("space" if c == 32 else UV2AGL.get(c, "")) for c in codes}
    encoding = pdf.value(pdf.font.get("/Encoding"))
    if isinstance(encoding, dict):
        code = 0
        for item in pdf.value(encoding.get("/Differences", [])):
            item = pdf.value(item)
            if isinstance(item, int):
                code = item
            else:
                names[code] = item[1:]
                code += 1
    return names


def cff_widths(top):
    matrix = getattr(top, "FontMatrix", [0.001])
    widths = {}
    for name in top.charset:
        cs = top.CharStrings[name]
        cs.draw(_NullPen())
        widths[name] = cs.width * matrix[0] * 1000
    return widths


class _NullPen:
    def moveTo(self, p): pass
    def lineTo(self, p): pass
    def curveTo(self, *p): pass
    def qCurveTo(self, *p): pass
    def closePath(self): pass
    def endPath(self): pass
    def addComponent(self, *a): pass


def read(path, name):
    pdf = SimpleFontPdf(path, name)
    content = pdf.stream_data(pdf.page["/Contents"]).decode("latin-1")
    # The text shown after the font's Tf, up to the next font's.
    content = "".join(re.findall(r"/" + name + r"\s[^/]*?Tf(.*?)(?=/F\d+\s|$)", content, re.S))
    codes = set()
    for text in re.findall(r"\((?:[^()\\]|\\.)*\)|<[0-9A-Fa-f]*>", content):
        if text.startswith("<"):
            raw = bytes.fromhex(text[1:-1])
        else:
            raw = re.sub(r"\\([0-7]{1,3})", lambda m: chr(int(m.group(1), 8)), text[1:-1])
            raw = re.sub(r"\\(.)", lambda m: m.group(1), raw).encode("latin-1")
        codes.update(raw)
    first = pdf.value(pdf.font.get("/FirstChar", 0))
    widths = [float(pdf.value(w)) for w in pdf.value(pdf.font["/Widths"])]
    descriptor = pdf.value(pdf.font["/FontDescriptor"])
    names = glyph_names(pdf, codes)
    advance, other = {}, {}
    if "/FontFile2" in descriptor or (
            "/FontFile3" in descriptor and pdf.value(descriptor["/FontFile3"]).get("/Subtype") == "/OpenType"):
        data = pdf.stream_data(descriptor.get("/FontFile2", descriptor.get("/FontFile3")))
        font = TTFont(io.BytesIO(data))
        upem = font["head"].unitsPerEm
        cmaps = {(t.platformID, t.platEncID): t.cmap for t in font["cmap"].tables}
        order = font.getGlyphOrder()
        cff = cff_widths(font["CFF "].cff.topDictIndex[0]) if "CFF " in font else None
        for c in codes:
            name = None
            if (3, 1) in cmaps and UV2AGL.get(c) is not None or c == 32:
                name = cmaps.get((3, 1), {}).get(c)
            if name is None:
                name = cmaps.get((3, 0), {}).get(0xF000 + c) or cmaps.get((1, 0), {}).get(c)
            if name is None and names[c] in order:
                name = names[c]
            advance[c] = font["hmtx"][name][0] * 1000.0 / upem
            other[c] = cff[name] if cff is not None else advance[c]
    elif "/FontFile3" in descriptor:
        fontset = CFFFontSet()
        fontset.decompile(io.BytesIO(pdf.stream_data(descriptor["/FontFile3"])), None)
        cff = cff_widths(fontset.topDictIndex[0])
        for c in codes:
            advance[c] = other[c] = cff[names[c]]
    else:
        ref = descriptor["/FontFile"]
        with tempfile.NamedTemporaryFile(suffix=".pfa") as f:
            f.write(pdf.stream_data(ref))
            f.flush()
            font = T1Font(f.name)
            font.parse()
            scale = font.font["FontMatrix"][0] * 1000
            glyphs = font.getGlyphSet()
            for c in codes:
                glyph = glyphs[names[c]]
                glyph.draw(_NullPen())
                advance[c] = other[c] = glyph.width * scale
    for c in sorted(codes):
        print("%d %.3f %.3f %.3f" % (c, widths[c - first], advance[c], other[c]))


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "make":
        option = sys.argv[4] if len(sys.argv) > 4 else ""
        make(path, sys.argv[3], option == "twice", option == "shared", option == "damaged", option == "monospaced")
    else:
        read(path, sys.argv[3] if len(sys.argv) > 3 else "F1")


if __name__ == "__main__":
    main()
