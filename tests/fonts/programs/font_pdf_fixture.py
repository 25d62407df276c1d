#!/usr/bin/python3
"""Writes a one-page PDF whose simple font (object 4, WinAnsiEncoding, resource /F1) embeds
the font file given: a .ttf as FontFile2 (Subtype TrueType), a .t1 (PFA) as FontFile
(Subtype Type1). The page shows "Hello".

Usage: font_pdf_fixture.py OUT FONTFILE
"""
import sys


def main():
    out, path = sys.argv[1], sys.argv[2]
    data = open(path, "rb").read()
    truetype = path.endswith(".ttf")
    if truetype:
        file_dict = b"/Length1 %d" % len(data)
        subtype, key = b"TrueType", b"FontFile2"
    else:
        start = data.index(b"eexec") + len(b"eexec")
        while data[start:start + 1] in (b"\r", b"\n"):
            start += 1
        file_dict = b"/Length1 %d /Length2 %d /Length3 0" % (start, len(data) - start)
        subtype, key = b"Type1", b"FontFile"
    content = b"BT /F1 24 Tf 10 10 Td (Hello) Tj ET"
    widths = b" ".join(b"600" for _ in range(32, 127))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 50] /Resources << /Font << /F1 4 0 R >> >> "
        b"/Contents 7 0 R >>",
        b"<< /Type /Font /Subtype /" + subtype + b" /BaseFont /Sans /FirstChar 32 /LastChar 126 /Widths ["
        + widths + b"] /Encoding /WinAnsiEncoding /FontDescriptor 5 0 R >>",
        b"<< /Type /FontDescriptor /FontName /Sans /Flags 32 /FontBBox [-100 -250 1100 950] /ItalicAngle 0 "
        b"/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /" + key + b" 6 0 R >>",
        b"<< /Length %d " % len(data) + file_dict + b" >>\nstream\n" + data + b"\nendstream",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    ]
    write_pdf(out, objects)


def write_pdf(out, objects):
    """Writes the objects (bodies, numbered from 1; object 1 the catalog) with their
    cross-reference table."""
    pdf = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(pdf))
        pdf += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(pdf)
    pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        pdf += b"%010d 00000 n \n" % o
    pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    open(out, "wb").write(pdf)


if __name__ == "__main__":
    main()
