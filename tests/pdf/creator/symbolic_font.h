// A symbolic TrueType font for the font tests: only a (3,0) character map over U+F041..U+F043,
// glyphs a1 to a3 of advances 1100, 1200 and 1300 in 2048 units, made by fontTools.
#pragma once

#include <string>

namespace creatortest {

// The script: python3 SCRIPT OUT.ttf
inline const char* const kSymbolicFontScript = R"PY(import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4
def box(w):
    p = TTGlyphPen(None); p.moveTo((50, 0)); p.lineTo((50, 700)); p.lineTo((w - 50, 700)); p.lineTo((w - 50, 0))
    p.closePath(); return p.glyph()
fb = FontBuilder(2048, isTTF=True)
names = [".notdef", "a1", "a2", "a3"]
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0xF041: "a1"})
fb.setupGlyf({n: box(1000 + 100 * i) for i, n in enumerate(names)})
fb.setupHorizontalMetrics({n: (1000 + 100 * i, 50) for i, n in enumerate(names)})
fb.setupHorizontalHeader(ascent=1800, descent=-400)
fb.setupNameTable({"familyName": "SymTest", "styleName": "Regular", "psName": "SymTest-Regular"})
fb.setupOS2(sTypoAscender=1800, usWinAscent=1800, usWinDescent=400)
fb.setupPost()
t = cmap_format_4(4); t.platformID = 3; t.platEncID = 0; t.language = 0
t.cmap = {0xF041: "a1", 0xF042: "a2", 0xF043: "a3"}
fb.font["cmap"].tables = [t]
fb.save(sys.argv[1])
)PY";

} // namespace creatortest
