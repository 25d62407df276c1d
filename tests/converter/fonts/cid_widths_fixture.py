#!/usr/bin/python3
"""A page with one CID TrueType font made with fontTools, and what a converted copy of it draws.

Usage:
  cid_widths_fixture.py make OUT.pdf upem=N advances=A,B,... [widths=W,W,...] [map=identity|stream]
      The program has .notdef and one glyph per advance after it (glyph k is a box of height
      100 + k units). The page shows CIDs 1 ... n (n = the number of advances). With map=identity
      CID k is glyph k; with map=stream the glyphs are in reverse order in the program and a
      /CIDToGIDMap stream (an indirect object of its own) sends CID k to the glyph of height
      100 + k all the same. /W gives the widths listed (default: each advance * 1000 / upem
      rounded), /DW 1000; with runs=each each CID's width is a run of its own ("k [w]"); with
      type=none the descendant font has no /Type. With marked=TAG the text is a marked-content
      sequence of that tag whose property list (/MC0 of the page's /Properties) is the
      descendant font (a damaged reference), met before the text's font.
  cid_widths_fixture.py read OUT.pdf
      One line per CID shown on the first page (its hexadecimal strings): "CID HEIGHT DICTIONARY PROGRAM", with the box
      height of the glyph the CID reaches in the embedded program (through its /CIDToGIDMap),
      the width of /W (or /DW) and the program's advance * 1000 / unitsPerEm (%.6f).
"""
import io
import os
import re
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_font_util import ReadPdf, write_pdf  # noqa: E402


def make(out, opt):
    upem = int(opt["upem"])
    advances = [int(a) for a in opt["advances"].split(",")]
    n = len(advances)
    stream_map = opt.get("map", "identity") == "stream"
    # CID k (1 ... n) is drawn by glyph gid[k].
    gid = {k: (n + 1 - k if stream_map else k) for k in range(1, n + 1)}
    order = [".notdef"] + ["g%d" % g for g in range(1, n + 1)]
    glyphs, metrics = {}, {".notdef": (upem // 2, 0)}
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((0, 50))
    pen.lineTo((50, 50))
    pen.closePath()
    glyphs[".notdef"] = pen.glyph()
    for k in range(1, n + 1):
        name = "g%d" % gid[k]
        pen = TTGlyphPen(None)
        pen.moveTo((10, 0))
        pen.lineTo((10, 100 + k))
        pen.lineTo((100, 100 + k))
        pen.closePath()
        glyphs[name] = pen.glyph()
        metrics[name] = (advances[k - 1], 10)
    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=upem * 8 // 10, descent=-(upem // 5))
    fb.setupCharacterMap({0x41 + k - 1: "g%d" % gid[k] for k in range(1, n + 1)})
    fb.setupNameTable({"familyName": "Widths Fixture", "styleName": "Regular", "psName": "WidthsFixture"})
    fb.setupOS2(sxHeight=upem // 2, sCapHeight=upem * 7 // 10)
    fb.setupPost()
    data = io.BytesIO()
    fb.save(data)
    program = data.getvalue()
    widths = opt.get("widths")
    if widths is None:
        widths = " ".join(str(round(a * 1000 / upem)) for a in advances)
    else:
        widths = widths.replace(",", " ")
    if opt.get("runs") == "each":
        runs = " ".join("%d [%s]" % (k, w) for k, w in enumerate(widths.split(), 1))
    else:
        runs = "1 [%s]" % widths
    shown = "".join("%04X" % k for k in range(1, n + 1))
    content = ("BT /F1 24 Tf 20 700 Td <%s> Tj ET" % shown).encode()
    marked = opt.get("marked")
    properties = b""
    if marked is not None:
        content = b"/%s /MC0 BDC " % marked.encode() + content + b" EMC"
        properties = b" /Properties << /MC0 6 0 R >>"
    cidmap = b""
    for c in range(0, n + 1):
        g = gid.get(c, 0)
        cidmap += bytes([g >> 8, g & 0xFF])
    bodies = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >>%s >> "
        b"/Contents 4 0 R >>" % properties,
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+WidthsFixture /Encoding /Identity-H "
        b"/DescendantFonts [6 0 R] >>",
        ("<< %s/Subtype /CIDFontType2 /BaseFont /ABCDEF+WidthsFixture /CIDSystemInfo << /Registry "
         "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 1000 /W [%s] "
         "/CIDToGIDMap %s >>" % ("" if opt.get("type") == "none" else "/Type /Font ", runs,
                                 "9 0 R" if stream_map else "/Identity")).encode(),
        b"<< /Type /FontDescriptor /FontName /ABCDEF+WidthsFixture /Flags 4 /FontBBox [0 -200 1000 900] "
        b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>",
        b"<< /Length %d /Length1 %d >>\nstream\n" % (len(program), len(program)) + program + b"\nendstream",
        b"<< /Length %d >>\nstream\n" % len(cidmap) + cidmap + b"\nendstream",
    ]
    write_pdf(out, bodies)


def read(path):
    pdf = ReadPdf(path)
    descriptor = pdf.value(pdf.descendant["/FontDescriptor"])
    program = TTFont(io.BytesIO(pdf.stream_data(descriptor["/FontFile2"])))
    upem = program["head"].unitsPerEm
    order = program.getGlyphOrder()
    glyf = program["glyf"]
    cidmap = pdf.descendant.get("/CIDToGIDMap", "/Identity")
    table = None if cidmap == "/Identity" else pdf.stream_data(cidmap)
    widths, dw = pdf.widths()
    content = pdf.stream_data(pdf.page["/Contents"]).decode("latin-1")
    # Every string shown (the copy may have turned the Tj into a TJ with position corrections).
    shown = "".join(re.findall(r"<([0-9A-Fa-f]*)>", content))
    for j in range(0, len(shown), 4):
        cid = int(shown[j:j + 4], 16)
        g = cid if table is None else (table[2 * cid] << 8 | table[2 * cid + 1])
        glyph = glyf[order[g]]
        glyph.recalcBounds(glyf)
        height = getattr(glyph, "yMax", 0)
        advance = program["hmtx"][order[g]][0] * 1000.0 / upem
        print("%d %d %.6f %.6f" % (cid, height, widths.get(cid, dw), advance))


def main():
    command, path = sys.argv[1], sys.argv[2]
    opt = dict(a.split("=", 1) for a in sys.argv[3:])
    if command == "make":
        make(path, opt)
    else:
        read(path)


if __name__ == "__main__":
    main()
