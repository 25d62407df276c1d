#!/usr/bin/python3
"""Composite fonts with CID-keyed CFF programs, and what a converted copy of them draws.

Usage:
  cid_cff_fixture.py read OUT.pdf FONT-FILE PSNAME CID=U+XXXX|CID=- ...
      For each CID given (a CID of the first page's font /F1) one line "CID SAME WIDTH ADVANCE":
      SAME is 1 when the glyph the CID reaches in the embedded program (through the CFF charset)
      has the outline bounds of the glyph that FONT-FILE's font PSNAME (a face of a collection,
      or the file's font) maps the Unicode value to (for "-": when the CID reaches a glyph at
      all), else 0; WIDTH is the CID's width in /W (or /DW) and ADVANCE the reached glyph's
      advance in the program (both %.3f; ADVANCE 0 without a glyph). A TrueType program
      (FontFile2, a CIDFontType2 that a TrueType program stands in for) is read the same way,
      its CIDs reaching their glyphs through the /CIDToGIDMap.
  cid_cff_fixture.py missing OUT.pdf FONT-FILE PSNAME
      A page showing, in an Identity-H font with a bare CID-keyed CFF program (FontFile3
      /CIDFontType0C, a subset of PSNAME with the glyphs of U+0041, U+0042 and U+6587), the CIDs
      of those glyphs and the CIDs 100 and 200, which the program has no glyph for.
"""
import io
import os
import sys

from fontTools.cffLib import CFFFontSet
from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTCollection, TTFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_font_util import ReadPdf, write_pdf  # noqa: E402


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


def missing(out, font_file, psname):
    from fontTools import subset

    face = installed_face(font_file, psname)
    options = subset.Options()
    options.desubroutinize = True
    options.notdef_outline = True
    options.layout_features = []
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[0x41, 0x42, 0x6587])
    subsetter.subset(face)
    cff = face["CFF "].cff
    data = io.BytesIO()
    cff.compile(data, face)
    program = data.getvalue()
    cids = [int(name[3:]) for name in cff.topDictIndex[0].charset if name.startswith("cid")]
    shown = cids + [100, 200]
    content = ("BT /F1 24 Tf 20 700 Td <%s> Tj ET" % "".join("%04X" % c for c in shown)).encode()
    write_pdf(out, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        b"/Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+CIDFixture /Encoding /Identity-H "
        b"/DescendantFonts [6 0 R] >>",
        b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+CIDFixture /CIDSystemInfo << /Registry "
        b"(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 1000 >>",
        b"<< /Type /FontDescriptor /FontName /ABCDEF+CIDFixture /Flags 4 /FontBBox [0 -200 1000 900] "
        b"/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 /FontFile3 8 0 R >>",
        b"<< /Subtype /CIDFontType0C /Length %d >>\nstream\n" % len(program) + program + b"\nendstream",
    ])
    print(" ".join(str(c) for c in shown))


def embedded_glyphs(pdf):
    """The glyph set of the descendant's program, the glyph name a CID reaches (None for none)
    and the advance of a glyph (thousandths)."""
    descriptor = pdf.value(pdf.descendant["/FontDescriptor"])
    if "/FontFile2" in descriptor:
        program = TTFont(io.BytesIO(pdf.stream_data(descriptor["/FontFile2"])))
        order = program.getGlyphOrder()
        cidmap = pdf.descendant.get("/CIDToGIDMap", "/Identity")
        table = None if cidmap == "/Identity" else pdf.stream_data(cidmap)

        def name_of(cid):
            if table is None:
                g = cid
            else:
                g = table[2 * cid] << 8 | table[2 * cid + 1] if 2 * cid + 1 < len(table) else 0
            return order[g] if 0 < g < len(order) else None
        return (program.getGlyphSet(), name_of,
                lambda name: program["hmtx"][name][0] * 1000.0 / program["head"].unitsPerEm)
    ref = descriptor["/FontFile3"]
    data = pdf.stream_data(ref)
    name_of = lambda cid: "cid%05d" % cid
    if pdf.value(ref).get("/Subtype") == "/OpenType":
        program = TTFont(io.BytesIO(data))
        return (program.getGlyphSet(), name_of,
                lambda name: program["hmtx"][name][0] * 1000.0 / program["head"].unitsPerEm)
    cff = CFFFontSet()
    cff.decompile(io.BytesIO(data), None)
    top = cff[cff.fontNames[0]]

    def advance(name):
        charstring = top.CharStrings[name]
        charstring.draw(BoundsPen(None))
        return float(charstring.width)
    return top.CharStrings, name_of, advance


def main():
    if sys.argv[1] == "missing":
        missing(sys.argv[2], sys.argv[3], sys.argv[4])
        return
    path, font_file, psname = sys.argv[2], sys.argv[3], sys.argv[4]
    wanted = [(int(a.split("=")[0]), None if a.split("=")[1] == "-" else int(a.split("=")[1][2:], 16))
              for a in sys.argv[5:]]
    pdf = ReadPdf(path)
    glyphset, name_of, advance = embedded_glyphs(pdf)
    names = set(glyphset.keys())
    widths, dw = pdf.widths()
    face = installed_face(font_file, psname)
    face_set = face.getGlyphSet()
    cmap = face.getBestCmap()
    for cid, unicode in wanted:
        name = name_of(cid)
        if name not in names:
            print("%d 0 %.3f 0" % (cid, widths.get(cid, dw)))
            continue
        same = unicode is None or bounds(glyphset, name) == bounds(face_set, cmap[unicode])
        print("%d %d %.3f %.3f" % (cid, 1 if same else 0, widths.get(cid, dw), advance(name)))


if __name__ == "__main__":
    main()
