#!/usr/bin/python3
"""A one-page PDF whose simple TrueType font (resource /F1) embeds a program with damaged
glyphs, showing codes A B C D (glyphs g1 ... g4, boxes of heights 100 ... 400; .notdef a box of
height 900, so that a glyph given .notdef's outline shows as a tall box).

Usage: damaged_glyphs.py CASE OUT.pdf

Cases:
  intact     no damage
  overrun    g2's contour ends at point 4000: its points run past its bytes
  component  g3 is a composite naming glyph 99, beyond the font
  both       both damages
  every      every glyph but .notdef with g2's damage
  long       loca gives g2 4 bytes fewer than its data take: g2 runs on into the bytes loca
             gives g3, which starts inside g2
  shared     the overrun program under one descriptor dictionary of a composite font (/F1,
             Identity-H, showing glyphs 1 3 4) and of a simple font with /WinAnsiEncoding that
             only the form's /DR names (/F2, showing nothing)
  named      the overrun program without a cmap, its glyphs named A to D, under the composite
             font's descriptor and a descriptor of the /DR's simple font, whose encoding is
             /Differences [65 /A /B /C /D]
  maxp       no glyph damaged, but maxp's maxContours and maxCompositeContours are 0; g3 is a
             composite of g2 twice, the second 100 units up (the box of height 300 it is intact)
Viewers draw nothing for a damaged glyph and the other glyphs as they are (nothing at all for
every; every glyph as intact for maxp, whose limits they do not hold the glyphs to).
"""
import io
import os
import struct
import sys
import tempfile

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fonts", "programs"))
from font_pdf_fixture import write_pdf  # noqa: E402
from truetype_codes import box  # noqa: E402

GLYPHS = [".notdef", "g1", "g2", "g3", "g4"]
CASES = {"intact": (), "overrun": ("overrun",), "component": ("component",), "both": ("overrun", "component"),
         "every": ("overrun", "overrun-all"), "long": ("long",), "shared": ("overrun",),
         "named": ("overrun", "no-cmap"), "maxp": ("maxp",)}


def program(damages):
    # The shared case's glyphs have the standard names its simple font's encoding gives.
    names = [".notdef", "A", "B", "C", "D"] if "no-cmap" in damages else GLYPHS
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41 + k: names[k + 1] for k in range(4)})
    glyphs = {".notdef": box(900)}
    for k in range(1, 5):
        glyphs[names[k]] = box(100 * k)
    if "maxp" in damages:
        pen = TTGlyphPen(glyphs)
        pen.addComponent(names[2], (1, 0, 0, 1, 0, 0))
        pen.addComponent(names[2], (1, 0, 0, 1, 0, 100))
        glyphs[names[3]] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (500, 50) for name in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Boxes", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "f.ttf")
        fb.font.save(path)
        font = TTFont(path)
        glyf = font.reader.tables["glyf"].offset
        loca = list(font["loca"].locations)
        data = bytearray(open(path, "rb").read())
    for k in range(1, len(GLYPHS)) if "overrun-all" in damages else [2] if "overrun" in damages else []:
        at = glyf + loca[k] + 10  # endPtsOfContours[0], after numberOfContours and the bounds
        data[at:at + 2] = struct.pack(">H", 4000)
    if "long" in damages:
        short = font["head"].indexToLocFormat == 0
        at = font.reader.tables["loca"].offset + 3 * (2 if short else 4)
        data[at:at + (2 if short else 4)] = struct.pack(">H" if short else ">I",
                                                        (loca[3] - 4) // (2 if short else 1))
    if "component" in damages:
        at, length = glyf + loca[3], loca[4] - loca[3]
        # numberOfContours -1, bounds, flags ARGS_ARE_XY_VALUES, glyph 99, byte offsets 0 0
        composite = struct.pack(">hhhhhHHbb", -1, 0, 0, 500, 500, 0x0002, 99, 0, 0)
        data[at:at + length] = composite + bytes(length - len(composite))
    if "maxp" in damages:
        at = font.reader.tables["maxp"].offset
        data[at + 8:at + 10] = struct.pack(">H", 0)  # maxContours
        data[at + 12:at + 14] = struct.pack(">H", 0)  # maxCompositeContours
    if "no-cmap" in damages:
        font = TTFont(io.BytesIO(bytes(data)))
        del font["cmap"]
        out = io.BytesIO()
        font.save(out)
        return out.getvalue()
    return bytes(data)


def shared(data, out, own):
    content = b"BT /F1 40 Tf 10 20 Td <000100030004> Tj ET"
    descriptor = (b"<< /Type /FontDescriptor /FontName /Boxes /Flags 32 /FontBBox [0 -200 500 900] /ItalicAngle 0 "
                  b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 6 0 R >>")
    encoding = "<< /Differences [65 /A /B /C /D] >>" if own else "/WinAnsiEncoding"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /F2 9 0 R >> >> >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 80] /Resources << /Font << /F1 4 0 R >> >> "
        b"/Contents 7 0 R >>",
        b"<< /Type /Font /Subtype /Type0 /BaseFont /Boxes /Encoding /Identity-H /DescendantFonts [8 0 R] >>",
        descriptor,
        b"<< /Length %d /Length1 %d >>\nstream\n" % (len(data), len(data)) + data + b"\nendstream",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Boxes /CIDSystemInfo << /Registry (Adobe) "
        b"/Ordering (Identity) /Supplement 0 >> /FontDescriptor 5 0 R /DW 500 /CIDToGIDMap /Identity >>",
        ("<< /Type /Font /Subtype /TrueType /BaseFont /Boxes /FirstChar 65 /LastChar 68 /Widths [500 500 500 500] "
         "/Encoding %s /FontDescriptor %d 0 R >>" % (encoding, 10 if own else 5)).encode(),
    ]
    if own:
        objects.append(descriptor)
    write_pdf(out, objects)


def main(case, out):
    data = program(CASES[case])
    if case in ("shared", "named"):
        shared(data, out, case == "named")
        return
    content = b"BT /F1 40 Tf 10 20 Td <41424344> Tj ET"
    widths = " ".join("500" for _ in range(256))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 80] /Resources << /Font << /F1 4 0 R >> >> "
        b"/Contents 7 0 R >>",
        ("<< /Type /Font /Subtype /TrueType /BaseFont /Boxes /FirstChar 0 /LastChar 255 /Widths [%s] "
         "/Encoding /WinAnsiEncoding /FontDescriptor 5 0 R >>" % widths).encode(),
        b"<< /Type /FontDescriptor /FontName /Boxes /Flags 32 /FontBBox [0 -200 500 900] /ItalicAngle 0 "
        b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 6 0 R >>",
        b"<< /Length %d /Length1 %d >>\nstream\n" % (len(data), len(data)) + data + b"\nendstream",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    ]
    write_pdf(out, objects)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
