#!/usr/bin/env python3
"""Generates the built-in ZapfDingbats TrueType font.

    /usr/bin/python3 gen_zapfdingbats.py [FONT] [AFM_SOURCE] [GLYPHS] [OUT_DIR]

FONT (default /usr/share/fonts/opentype/urw-base35/D050000L.otf, Debian's fonts-urw-base35)
supplies the outlines: URW's D050000L, metric-compatible with ZapfDingbats. AFM_SOURCE (default
/usr/share/java/pdfbox2.jar) holds ZapfDingbats.afm of the Adobe Core 14 AFM files, whose
widths and codes the font gets, so that text in the standard font keeps its widths. GLYPHS
(default ../shared/data/agl/zapfdingbats.txt beside the repository) names the 201 dingbat
glyphs with their Unicode values. OUT_DIR (default: the folder of this script) receives
zapfdingbats.inc: the font file as a C++ byte array.

The font has the glyphs .notdef, space and the 201 dingbats (names a1 ... a191), TrueType
outlines converted from the source's cubic curves, the standard widths, the names
"ZapfDingbats" (family and PostScript name) with the source's copyright and licence text, a
(1,0) character map from the standard codes and a (3,0) symbol map at U+F000 + code. It needs
fontTools (Debian's python3-fonttools). The output is committed; run again only when a source
changes.

Licence of the outlines (from the source font, kept in its name table): AGPL-3 with the font
exception of URW's base 35 fonts: "As a special exception, permission is granted to include
these font programs in a Postscript or PDF file that consists of a document that contains text
to be displayed or printed using this font, regardless of the conditions or license applying to
the document itself."
"""

import os
import sys
import zipfile

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
LICENCE = ("This font is distributed under the GNU AFFERO GENERAL PUBLIC LICENSE Version 3, with "
           "the following exemption: As a special exception, permission is granted to include "
           "these font programs in a Postscript or PDF file that consists of a document that "
           "contains text to be displayed or printed using this font, regardless of the "
           "conditions or license applying to the document itself. Outlines converted to "
           "TrueType from URW's D050000L; widths of the ZapfDingbats core font metrics.")


def read_afm(source):
    if os.path.isdir(source):
        with open(os.path.join(source, "ZapfDingbats.afm"), encoding="latin-1") as f:
            text = f.read()
    else:
        with zipfile.ZipFile(source) as jar:
            text = jar.read("org/apache/pdfbox/resources/afm/ZapfDingbats.afm").decode("latin-1")
    widths, codes = {}, {}
    for line in text.splitlines():
        if not line.startswith("C "):
            continue
        fields = dict(p.strip().split(" ", 1) for p in line.split(";") if p.strip())
        name, width, code = fields["N"], int(fields["WX"]), int(fields["C"])
        widths[name] = width
        if code >= 0:
            codes[code] = name
    return widths, codes


def read_glyphs(path):
    names = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                names.append(line.split(";")[0])
    return names


def main():
    args = sys.argv[1:]
    font_path = args[0] if len(args) > 0 else "/usr/share/fonts/opentype/urw-base35/D050000L.otf"
    afm_source = args[1] if len(args) > 1 else "/usr/share/java/pdfbox2.jar"
    glyphs_path = args[2] if len(args) > 2 else os.path.join(HERE, "../../../../shared/data/agl/zapfdingbats.txt")
    out_dir = args[3] if len(args) > 3 else HERE

    source = TTFont(font_path)
    glyph_set = source.getGlyphSet()
    widths, codes = read_afm(afm_source)
    dingbats = read_glyphs(glyphs_path)
    if len(dingbats) != 201:
        sys.exit("expected 201 dingbat glyphs, found %d" % len(dingbats))
    order = [".notdef", "space"] + dingbats
    upm = source["head"].unitsPerEm

    glyphs, metrics = {}, {}
    for name in order:
        pen = TTGlyphPen(None)
        if name in glyph_set and name != "space":
            glyph_set[name].draw(Cu2QuPen(pen, max_err=1.0, reverse_direction=True))
        glyphs[name] = pen.glyph()
        if name == ".notdef":
            width = 278
        else:
            if name not in widths:
                sys.exit("no standard width for " + name)
            width = widths[name]
        if name in dingbats and name not in glyph_set:
            sys.exit("the source has no glyph " + name)
        metrics[name] = width * upm // 1000

    fb = FontBuilder(upm, isTTF=True)
    fb.setupGlyphOrder(order)
    mac = {code: name for code, name in codes.items() if name in glyphs}
    fb.setupCharacterMap({0xF000 + code: name for code, name in mac.items()})
    fb.setupGlyf(glyphs)
    for name in order:
        glyphs[name].recalcBounds(fb.font["glyf"])
    fb.setupHorizontalMetrics({n: (metrics[n], glyphs[n].xMin if hasattr(glyphs[n], "xMin") else 0) for n in order})
    hhea = source["hhea"]
    fb.setupHorizontalHeader(ascent=hhea.ascent, descent=hhea.descent)
    copyright_text = source["name"].getDebugName(0) or ""
    fb.setupNameTable({
        "copyright": copyright_text,
        "familyName": "ZapfDingbats",
        "styleName": "Regular",
        "uniqueFontIdentifier": "ZapfDingbats:built-in",
        "fullName": "ZapfDingbats",
        "version": "Version 2.00",
        "psName": "ZapfDingbats",
        "licenseDescription": LICENCE,
    }, mac=True)
    os2 = source["OS/2"]
    fb.setupOS2(usWeightClass=400, sFamilyClass=0, sTypoAscender=os2.sTypoAscender,
                sTypoDescender=os2.sTypoDescender, sTypoLineGap=os2.sTypoLineGap,
                usWinAscent=os2.usWinAscent, usWinDescent=os2.usWinDescent,
                sxHeight=0, sCapHeight=0, fsSelection=0x40,
                ulCodePageRange1=1 << 31, ulCodePageRange2=0,
                usFirstCharIndex=0xF020, usLastCharIndex=0xF0FE)
    fb.setupPost(isFixedPitch=0)
    # The (1,0) map from the standard codes beside the (3,0) symbol map.
    from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
    sub = CmapSubtable.newSubtable(0)
    sub.platformID, sub.platEncID, sub.language = 1, 0, 0
    sub.cmap = dict(mac)
    cmap = fb.font["cmap"]
    symbol = next(t for t in cmap.tables if t.platformID == 3)
    symbol.platEncID = 0
    cmap.tables = [sub, symbol]
    fb.font["head"].macStyle = 0

    tmp = os.path.join(out_dir, "zapfdingbats.ttf.tmp")
    fb.save(tmp)
    with open(tmp, "rb") as f:
        data = f.read()
    os.remove(tmp)
    with open(os.path.join(out_dir, "zapfdingbats.inc"), "w", encoding="ascii") as out:
        out.write("// Generated by gen_zapfdingbats.py from URW's D050000L (AGPL-3 with the font exception,\n")
        out.write("// licence text in the font's name table); do not edit.\n")
        out.write("// %d bytes.\n" % len(data))
        for i in range(0, len(data), 20):
            out.write("".join("%d," % b for b in data[i:i + 20]) + "\n")
    print("zapfdingbats.inc: %d bytes, %d glyphs" % (len(data), len(order)))


if __name__ == "__main__":
    main()
