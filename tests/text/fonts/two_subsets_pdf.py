#!/usr/bin/python3
"""Writes a one-page PDF showing "Hello" in font F1 (object 4) and "World" in font F2
(object 8), two simple TrueType fonts (WinAnsiEncoding) that embed subsets of DejaVu Sans
(font files 6 and 10).

Usage: two_subsets_pdf.py OUT
"""
import io
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

ORIGINAL = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def subset_bytes(text):
    font = TTFont(ORIGINAL)
    options = subset.Options()
    options.notdef_outline = True
    s = subset.Subsetter(options)
    s.populate(text=text)
    s.subset(font)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def main():
    original = TTFont(ORIGINAL)
    cmap = original.getBestCmap()
    scale = 1000.0 / original["head"].unitsPerEm
    widths = b" ".join(b"%d" % round(original["hmtx"][cmap[c]][0] * scale) if c in cmap else b"0"
                       for c in range(32, 127))
    content = b"BT /F1 24 Tf 10 20 Td (Hello) Tj /F2 24 Tf ( World) Tj ET"
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 60] /Resources << /Font << /F1 4 0 R "
                  b"/F2 8 0 R >> >> /Contents 7 0 R >>",
               7: b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"}
    for font, descriptor, file, name, text in ((4, 5, 6, b"AAAAAA+DejaVuSans", "Hello"),
                                              (8, 9, 10, b"BBBBBB+DejaVuSans", " World")):
        data = subset_bytes(text)
        objects[font] = (b"<< /Type /Font /Subtype /TrueType /BaseFont /" + name + b" /FirstChar 32 /LastChar 126 "
                         b"/Widths [" + widths + b"] /Encoding /WinAnsiEncoding /FontDescriptor %d 0 R >>" % descriptor)
        objects[descriptor] = (b"<< /Type /FontDescriptor /FontName /" + name + b" /Flags 32 "
                               b"/FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 "
                               b"/CapHeight 729 /StemV 80 /FontFile2 %d 0 R >>" % file)
        objects[file] = b"<< /Length %d /Length1 %d >>\nstream\n" % (len(data), len(data)) + data + b"\nendstream"
    pdf = bytearray(b"%PDF-1.4\n")
    offsets = {}
    for n in sorted(objects):
        offsets[n] = len(pdf)
        pdf += b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(pdf)
    pdf += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for n in range(1, size):
        pdf += b"%010d 00000 n \n" % offsets[n] if n in offsets else b"0000000000 65535 f \n"
    pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    open(sys.argv[1], "wb").write(pdf)


if __name__ == "__main__":
    main()
