#!/usr/bin/python3
"""A font to install whose only glyph beyond Latin is for a character above the basic plane,
and PDFs whose font, not embedded, shows that character.

Usage: supplementary_fixture.py font DIR
       supplementary_fixture.py pdf CASE OUT.pdf

font writes DIR/SupplementaryBoxes.ttf: glyph gA (a box 100 high) for U+0041 and glyph gS (a
box 500 high) for U+2555B, which only its format 12 (3,10) subtable maps; its code pages are
Latin 1 and traditional Chinese.

pdf writes a one-page PDF whose Type0 font PMingLiU (not embedded, resource /F1) shows U+2555B
then U+0041:
  tounicode  Identity-H, codes 1 and 2, the ToUnicode stream giving code 1 the surrogate pair
             D855 DD5B
  utf16      UniCNS-UTF16-H over Adobe-CNS1 without ToUnicode: the UTF-16 codes D855DD5B
             and 0041
The glyphs drawn are read with truetype_codes.py drawn.
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fonts", "programs"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from font_pdf_fixture import write_pdf  # noqa: E402
from truetype_codes import box  # noqa: E402

SUPPLEMENTARY = 0x2555B


def make_font(directory):
    order = [".notdef", "gA", "gS"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({})
    fb.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "gA": box(100), "gS": box(500)})
    fb.setupHorizontalMetrics({name: (1000, 50 if name != ".notdef" else 0) for name in order})
    fb.setupHorizontalHeader(ascent=880, descent=-120)
    fb.setupNameTable({"familyName": "SupplementaryBoxes", "styleName": "Regular",
                       "psName": "SupplementaryBoxes"})
    fb.setupOS2(sTypoAscender=880, sTypoDescender=-120, usWinAscent=880, usWinDescent=120,
                ulCodePageRange1=(1 << 0) | (1 << 20))
    fb.setupPost()
    tables = []
    for platform, encoding, fmt, mapping in ((3, 1, 4, {0x41: "gA"}),
                                             (3, 10, 12, {0x41: "gA", SUPPLEMENTARY: "gS"})):
        t = CmapSubtable.newSubtable(fmt)
        t.platformID, t.platEncID, t.language = platform, encoding, 0
        t.cmap = mapping
        tables.append(t)
    fb.font["cmap"].tables = tables
    fb.font.save(os.path.join(directory, "SupplementaryBoxes.ttf"))


def stream(dictionary, data):
    return b"<< %s /Length %d >>\nstream\n" % (dictionary, len(data)) + data + b"\nendstream"


def make_pdf(case, out):
    if case == "tounicode":
        encoding, ordering, codes = b"/Identity-H", b"Identity", b"00010002"
        to_unicode = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
                      b"/CMapType 2 def 1 begincodespacerange <0000> <FFFF> endcodespacerange "
                      b"2 beginbfchar <0001> <D855DD5B> <0002> <0041> endbfchar endcmap "
                      b"CMapName currentdict /CMap defineresource pop end end")
        extra = b" /ToUnicode 8 0 R"
    else:
        encoding, ordering, codes = b"/UniCNS-UTF16-H", b"CNS1", b"E6870041"
        to_unicode, extra = b"", b""
    content = b"BT /F1 40 Tf 10 20 Td <" + codes + b"> Tj ET"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 80] /Resources << /Font << /F1 4 0 R >> >> "
        b"/Contents 7 0 R >>",
        b"<< /Type /Font /Subtype /Type0 /BaseFont /PMingLiU /Encoding " + encoding +
        b" /DescendantFonts [5 0 R]" + extra + b" >>",
        b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /PMingLiU /CIDSystemInfo << /Registry (Adobe) "
        b"/Ordering (" + ordering + b") /Supplement 0 >> /FontDescriptor 6 0 R /DW 1000 >>",
        b"<< /Type /FontDescriptor /FontName /PMingLiU /Flags 32 /FontBBox [0 -120 1000 880] /ItalicAngle 0 "
        b"/Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>",
        stream(b"", content),
        stream(b"", to_unicode) if to_unicode else b"null",
    ]
    write_pdf(out, objects)


if __name__ == "__main__":
    if sys.argv[1] == "font":
        make_font(sys.argv[2])
    else:
        make_pdf(sys.argv[2], sys.argv[3])
