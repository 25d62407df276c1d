#!/usr/bin/python3
"""Simple TrueType fonts whose codes reach their glyphs through the cmap subtable, the
encoding and the symbolic flag in different ways, and the glyphs a viewer draws for them.

Usage: truetype_codes.py make CASE OUT.pdf
       truetype_codes.py drawn PDF

make writes a one-page PDF whose simple TrueType font (resource /F1) shows the codes of the
case in one string. The program's glyphs g1 ... g6 are boxes of heights 100 ... 600, so that a
glyph is known by its height wherever a program puts it.

drawn prints, for every glyph mutool draws on the page in order, the box number (height / 100)
of the glyph in the program embedded in the PDF (0 for a glyph without outline), one a line.

Cases (codes shown, then how each reaches its glyph):
  unicode-names  non-symbolic, Differences over the (3,1) subtable: glyph-list names, uniXXXX
                 and uXXXX names, each through its Unicode value
  mac-names      non-symbolic, only a (1,0) subtable: the names through their Mac Roman codes
  post-names     non-symbolic, names in no glyph list: the post table's glyph names
  symbol-f000    symbolic, a (3,0) subtable over 0xF000-0xF0FF: code + 0xF000
  symbol-low     symbolic, a (3,0) subtable over 0x00-0xFF: the code itself
  symbol-mac     symbolic, only a (1,0) subtable: the code itself
  symbol-names   symbolic with Differences over a (3,0) subtable: the code, not the name
  plain-f000     non-symbolic without encoding, only a (3,0) subtable: code + 0xF000
  unicode-only   non-symbolic without encoding names, only a (0,3) subtable: the code's
                 standard-encoding name's Unicode value
  no-cmap        symbolic, no cmap table: the code is the glyph index
  index-names    non-symbolic, names "gXXXX" (glyph indexes) that neither the glyph list nor the
                 post table (format 3, no names) knows, a ToUnicode giving the characters the
                 (3,1) subtable maps to the same glyphs, and a (1,0) subtable over the codes that
                 reaches other glyphs: the glyph of the code's ToUnicode character in (3,1)
  text-names     as index-names with names of every length ("g0003", decimal "g12", "glyph2"),
                 whose ToUnicode characters reach other glyphs than any reading of the names as
                 numbers: the glyph of the code's ToUnicode character in (3,1)
  unknown-names  names in no glyph list ("g0003", "g0005") and no ToUnicode: the code, as for a
                 name without a value (both subtables give the code the same glyph)
  cid-map        a Type0 font over a CIDFontType2 with a /CIDToGIDMap stream (two-byte codes,
                 Identity-H): the map's glyph of the CID
  cid-stray      cid-map whose CIDFontType2 also carries /DescendantFonts [ ] (a key of a Type0
                 font): a CIDFont still, read by its Subtype
  simple-stray   symbol-low whose simple font also carries /DescendantFonts [ ]: a simple font
  overlapping-segments
                 non-symbolic, a damaged (3,1) subtable whose segments overlap (its end codes
                 still in order), and a shown code it does not map: the first segment that holds
                 a code gives its glyph, as the viewers' search over the end codes finds
  symbol-overlapping
                 symbolic, a (3,0) subtable that maps a code both at the code itself and at
                 0xF000 + code: the first of the two
  plain-overlapping
                 symbol-overlapping for a non-symbolic font (its only subtable (3,0)): the first
"""
import os
import re
import struct
import subprocess
import sys
import tempfile

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fonts", "programs"))
from font_pdf_fixture import write_pdf  # noqa: E402

GLYPHS = [".notdef", "g1", "g2", "g3", "g4", "g5", "g6"]

# name: (symbolic, encoding object or None, {(platform, encoding, format): {code: glyph}}, codes)
CASES = {
    "unicode-names": (False, "<< /Type /Encoding /Differences [65 /B /A /uni00E9 /u20AC /uni0043] >>",
                      {(3, 1, 4): {0x41: "g1", 0x42: "g2", 0x43: "g3", 0xE9: "g4", 0x20AC: "g5"},
                       (1, 0, 0): {0x41: "g6", 0x42: "g6", 0x43: "g6"}},
                      [65, 66, 67, 68, 69]),
    "mac-names": (False, "<< /Type /Encoding /Differences [65 /B /A /eacute] >>",
                  {(1, 0, 0): {0x41: "g1", 0x42: "g2", 0x8E: "g4"}}, [65, 66, 67]),
    "post-names": (False, "<< /Type /Encoding /Differences [65 /g3 /g1] >>",
                   {(3, 1, 4): {0x41: "g6"}}, [65, 66]),
    "symbol-f000": (True, None, {(3, 0, 4): {0xF041: "g3", 0xF042: "g1", 0xF043: "g2"}}, [0x41, 0x42, 0x43]),
    "symbol-low": (True, None, {(3, 0, 4): {0x41: "g2", 0x42: "g5"}}, [0x41, 0x42]),
    "symbol-mac": (True, None, {(1, 0, 0): {0x41: "g4", 0x42: "g6"}}, [0x41, 0x42]),
    "symbol-names": (True, "<< /Type /Encoding /Differences [65 /B /A] >>",
                     {(3, 0, 4): {0xF041: "g1", 0xF042: "g2"}}, [0x41, 0x42]),
    "plain-f000": (False, None, {(3, 0, 4): {0xF041: "g2", 0xF042: "g4"}}, [0x41, 0x42]),
    "unicode-only": (False, None, {(0, 3, 4): {0x41: "g5", 0x42: "g3"}}, [0x41, 0x42]),
    "no-cmap": (True, None, {}, [3, 1, 2]),
    "index-names": (False, "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /g0003 /g0005 /g0001] >>",
                    {(3, 1, 4): {0x4E00: "g3", 0x4E01: "g5", 0x4E02: "g1"}, (1, 0, 0): {0x41: "g6", 0x42: "g6", 0x43: "g6"}},
                    [65, 66, 67]),
    "text-names": (False, "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /g0003 /g12 /glyph2] >>",
                   {(3, 1, 4): {0x4E00: "g2", 0x4E01: "g4", 0x4E02: "g6"}, (1, 0, 0): {0x41: "g5", 0x42: "g5", 0x43: "g5"}},
                   [65, 66, 67]),
    "unknown-names": (False, "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /g0003 /g0005] >>",
                      {(3, 1, 4): {0x41: "g4", 0x42: "g2"}, (1, 0, 0): {0x41: "g4", 0x42: "g2"}},
                      [65, 66]),
    "cid-map": (False, None, {(3, 1, 4): {0x41: "g6"}}, [1, 2, 3]),
    "cid-stray": (False, None, {(3, 1, 4): {0x41: "g6"}}, [1, 2, 3]),
    "simple-stray": (True, None, {(3, 0, 4): {0x41: "g2", 0x42: "g5"}}, [0x41, 0x42]),
    "overlapping-segments": (False, None, {(3, 1, 4): {}}, [0x41, 0x42, 0x43]),
    "symbol-overlapping": (True, None, {(3, 0, 4): {}}, [0x41, 0x42]),
    "plain-overlapping": (False, None, {(3, 0, 4): {}}, [0x41, 0x42]),
}

# Keys of another kind of font that a case's font (or CIDFont) also carries.
STRAY_KEYS = {"cid-stray": " /DescendantFonts [ ]", "simple-stray": " /DescendantFonts [ ]"}

# The CIDToGIDMap of a composite case: CID to glyph.
CID_MAPS = {"cid-map": {1: "g3", 2: "g1", 3: "g2"}, "cid-stray": {1: "g3", 2: "g1", 3: "g2"}}

# The segments (first code, last code, glyph of the first code) of the one format 4 subtable of a
# case, written as they stand: fontTools writes a subtable sorted and without overlaps.
RAW_SEGMENTS = {"overlapping-segments": [(0x41, 0x41, "g3"), (0x41, 0x42, "g1")],
                "symbol-overlapping": [(0x41, 0x41, "g3"), (0x42, 0x42, "g5"), (0xF041, 0xF041, "g1")],
                "plain-overlapping": [(0x41, 0x41, "g3"), (0x42, 0x42, "g5"), (0xF041, 0xF041, "g1")]}

# The cases whose program has a post table of format 3 (no glyph names).
NO_GLYPH_NAMES = {"index-names", "text-names", "unknown-names"}

# The /ToUnicode of a case: code to character.
TO_UNICODE = {"index-names": {0x41: 0x4E00, 0x42: 0x4E01, 0x43: 0x4E02},
              "text-names": {0x41: 0x4E00, 0x42: 0x4E01, 0x43: 0x4E02}}


def box(height):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, height))
    pen.lineTo((450, height))
    pen.lineTo((450, 0))
    pen.closePath()
    return pen.glyph()


def raw_cmap(platform, encoding, segments):
    segments = list(segments) + [(0xFFFF, 0xFFFF, ".notdef")]
    n = len(segments)
    ends = b"".join(struct.pack(">H", e) for _, e, _ in segments)
    starts = b"".join(struct.pack(">H", s) for s, _, _ in segments)
    deltas = b"".join(struct.pack(">h", ((GLYPHS.index(g) - s + 0x8000) & 0xFFFF) - 0x8000) if s != 0xFFFF
                      else struct.pack(">h", 1) for s, _, g in segments)
    body = ends + b"\0\0" + starts + deltas + b"\0\0" * n
    sub = struct.pack(">HHHHHHH", 4, 14 + len(body), 0, 2 * n, 2, 0, 2 * n - 2) + body
    return struct.pack(">HHHHI", 0, 1, platform, encoding, 12) + sub


def build_font(path, subtables, glyph_names=True, segments=None):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(GLYPHS)
    fb.setupCharacterMap({})
    glyphs = {".notdef": TTGlyphPen(None).glyph()}
    for k in range(1, 7):
        glyphs["g%d" % k] = box(100 * k)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (500, 50 if name != ".notdef" else 0) for name in GLYPHS})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Boxes", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost(keepGlyphNames=glyph_names)
    font = fb.font
    if subtables:
        tables = []
        for (platform, encoding, fmt), mapping in sorted(subtables.items()):
            t = CmapSubtable.newSubtable(fmt)
            t.platformID, t.platEncID, t.language = platform, encoding, 0
            t.cmap = dict(mapping)
            tables.append(t)
        font["cmap"].tables = tables
        if segments:
            raw = DefaultTable("cmap")
            (platform, encoding, _), = subtables
            raw.data = raw_cmap(platform, encoding, segments)
            font["cmap"] = raw
    else:
        del font["cmap"]
    font.save(path)


def make(case, out):
    symbolic, encoding, subtables, codes = CASES[case]
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "f.ttf")
        build_font(path, subtables, case not in NO_GLYPH_NAMES, RAW_SEGMENTS.get(case))
        data = open(path, "rb").read()
    cid_map = CID_MAPS.get(case)
    text = "".join(("%04X" if cid_map else "%02X") % c for c in codes)
    content = ("BT /F1 40 Tf 10 20 Td <%s> Tj ET" % text).encode()
    widths = " ".join("500" for _ in range(256))
    font = ("<< /Type /Font /Subtype /TrueType /BaseFont /Boxes /FirstChar 0 /LastChar 255 /Widths [%s] "
            "/FontDescriptor 5 0 R%s%s%s >>" % (widths, " /Encoding 8 0 R" if encoding else "",
                                                 " /ToUnicode 9 0 R" if case in TO_UNICODE else "",
                                                 STRAY_KEYS.get(case, "")))
    extra = []
    if case in TO_UNICODE:
        pairs = "".join("<%02X> <%04X> " % item for item in sorted(TO_UNICODE[case].items()))
        cmap = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def /CMapType 2 def "
                "1 begincodespacerange <00> <FF> endcodespacerange %d beginbfchar %sendbfchar endcmap "
                "CMapName currentdict /CMap defineresource pop end end" % (len(TO_UNICODE[case]), pairs)).encode()
        extra.append(b"<< /Length %d >>\nstream\n" % len(cmap) + cmap + b"\nendstream")
    if cid_map:
        font = "<< /Type /Font /Subtype /Type0 /BaseFont /Boxes /Encoding /Identity-H /DescendantFonts [9 0 R] >>"
        extra.append(b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Boxes /CIDSystemInfo << /Registry (Adobe) "
                     b"/Ordering (Identity) /Supplement 0 >> /FontDescriptor 5 0 R /DW 500 /CIDToGIDMap 10 0 R%s >>"
                     % STRAY_KEYS.get(case, "").encode())
        gids = bytearray(2 * (max(cid_map) + 1))
        for cid, name in cid_map.items():
            gid = GLYPHS.index(name)
            gids[2 * cid:2 * cid + 2] = bytes([gid >> 8, gid & 0xFF])
        extra.append(b"<< /Length %d >>\nstream\n" % len(gids) + bytes(gids) + b"\nendstream")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 80] /Resources << /Font << /F1 4 0 R >> >> "
        b"/Contents 7 0 R >>",
        font.encode(),
        b"<< /Type /FontDescriptor /FontName /Boxes /Flags %d /FontBBox [0 -200 500 800] /ItalicAngle 0 "
        b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 6 0 R >>" % (4 if symbolic else 32),
        b"<< /Length %d /Length1 %d >>\nstream\n" % (len(data), len(data)) + data + b"\nendstream",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        (encoding or "null").encode(),
    ] + extra
    write_pdf(out, objects)


def drawn(pdf):
    trace = subprocess.run(["mutool", "trace", pdf], capture_output=True, text=True).stdout
    with tempfile.TemporaryDirectory() as d:
        subprocess.run(["mutool", "extract", os.path.abspath(pdf)], cwd=d, capture_output=True)
        programs = [f for f in os.listdir(d) if f.endswith(".ttf")]
        if len(programs) != 1:
            sys.exit("expected one TrueType program, found %d" % len(programs))
        font = TTFont(os.path.join(d, programs[0]))
        order = font.getGlyphOrder()
        glyf = font["glyf"]
        for m in re.finditer(r'<g [^>]*glyph="([^"]*)"', trace):
            ref = m.group(1)
            name = order[int(ref)] if ref.isdigit() and int(ref) < len(order) else ref
            g = glyf[name] if name in glyf.keys() else None
            height = 0
            if g is not None and g.numberOfContours != 0:
                g.recalcBounds(glyf)
                height = g.yMax
            print(height // 100)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    else:
        drawn(sys.argv[2])
