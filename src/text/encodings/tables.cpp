// The constant tables (glyph list, encoding blocks, Unicode ranges) and the
// program-wide encodings built over them. The tables are defined here as constant
// expressions, so the encodings below are constant-initialised: they are complete
// before any static initialiser of the program runs.
#include "text/encodings/encoding.h"
#include "text/encodings/glyphlist.h"

namespace PDF {

// Declared with external linkage in glyphlist.h.
constexpr SGlyphListEntry g_glyphList[kGlyphListCount] = {
#include "text/encodings/glyphlist.inc"
};

// Declared with external linkage in encoding.h.
constexpr unsigned short g_encodingTables[kEncodingBlockCount][256] = {
#include "text/encodings/encodingtables.inc"
};

// Each row gives the first and last value of a range and its bit. Rows ascend by first value, but
// the bits do not: 71 and 72 follow 13. Several ranges can share one bit, as 0x3100 and 0x31A0
// share 51, and some values, such as 0x0800, lie in no row. A new row needs kUnicodeRangeCount
// raised with it.
constexpr SUnicodeRange g_unicodeRanges[kUnicodeRangeCount] = {
    {0x0040, 0x007A, 0},
    {0x00A0, 0x00FF, 1},
    {0x0100, 0x017F, 2},
    {0x0180, 0x024F, 3},
    {0x0250, 0x02AF, 4},
    {0x02B0, 0x02FF, 5},
    {0x0300, 0x036F, 6},
    {0x0370, 0x03FF, 7},
    {0x0400, 0x052F, 9},
    {0x0530, 0x058F, 10},
    {0x0590, 0x05FF, 11},
    {0x0600, 0x06FF, 13},
    {0x0700, 0x074F, 71},
    {0x0780, 0x07BF, 72},
    {0x0900, 0x097F, 15},
    {0x0980, 0x09FF, 16},
    {0x0A00, 0x0A7F, 17},
    {0x0A80, 0x0AFF, 18},
    {0x0B00, 0x0B7F, 19},
    {0x0B80, 0x0BFF, 20},
    {0x0C00, 0x0C7F, 21},
    {0x0C80, 0x0CFF, 22},
    {0x0D00, 0x0D7F, 23},
    {0x0D80, 0x0DFF, 73},
    {0x0E00, 0x0E7F, 24},
    {0x0E80, 0x0EFF, 25},
    {0x0F00, 0x0FFF, 70},
    {0x1000, 0x109F, 74},
    {0x10A0, 0x10FF, 26},
    {0x1100, 0x11FF, 28},
    {0x1200, 0x12BF, 75},
    {0x13A0, 0x13FF, 76},
    {0x1400, 0x167F, 77},
    {0x1680, 0x169F, 78},
    {0x16A0, 0x16FF, 79},
    {0x1700, 0x177F, 84},
    {0x1780, 0x17FF, 80},
    {0x1800, 0x18AF, 81},
    {0x19E0, 0x19FF, 80},
    {0x1E00, 0x1EFF, 29},
    {0x1F00, 0x1FFF, 30},
    {0x2000, 0x206F, 31},
    {0x2070, 0x209F, 32},
    {0x20A0, 0x20CF, 33},
    {0x20D0, 0x20FF, 34},
    {0x2100, 0x214F, 35},
    {0x2150, 0x218F, 36},
    {0x2190, 0x21FF, 37},
    {0x2200, 0x22FF, 38},
    {0x2300, 0x23FF, 39},
    {0x2400, 0x243F, 40},
    {0x2440, 0x245F, 41},
    {0x2460, 0x24FF, 42},
    {0x2500, 0x257F, 43},
    {0x2580, 0x259F, 44},
    {0x25A0, 0x25FF, 45},
    {0x2600, 0x26FF, 46},
    {0x2700, 0x27BF, 47},
    {0x27C0, 0x27CF, 38},
    {0x27F0, 0x27FF, 37},
    {0x2800, 0x28FF, 82},
    {0x2900, 0x29FF, 37},
    {0x2980, 0x29FF, 38},
    {0x2A00, 0x2AFF, 38},
    {0x2E80, 0x2EFF, 59},
    {0x2F00, 0x2FDF, 59},
    {0x2FF0, 0x2FFF, 59},
    {0x3000, 0x303F, 48},
    {0x3040, 0x309F, 49},
    {0x30A0, 0x30FF, 50},
    {0x3100, 0x312F, 51},
    {0x3130, 0x318F, 52},
    {0x3190, 0x319F, 59},
    {0x31A0, 0x31BF, 51},
    {0x31F0, 0x31FF, 50},
    {0x3200, 0x32FF, 54},
    {0x3300, 0x33FF, 55},
    {0x3400, 0x4DBF, 59},
    {0x4E00, 0x9FFF, 59},
    {0xA000, 0xA4CF, 83},
    {0xAC00, 0xD7A3, 56},
    {0xD800, 0xDFFF, 57},
    {0xE000, 0xF8FF, 60},
    {0xF900, 0xFAFF, 61},
    {0xFB00, 0xFB4F, 62},
    {0xFB50, 0xFDFF, 63},
    {0xFE20, 0xFE2F, 64},
    {0xFE30, 0xFE4F, 65},
    {0xFE50, 0xFE6F, 66},
    {0xFE70, 0xFEFE, 67},
    {0xFF00, 0xFFEF, 68},
    {0xFFF0, 0xFFFF, 69},
};

// Too many rows fail as excess initialisers. Too few leave null names at the end, and reading
// through a null pointer is no constant expression, so that fails to compile as well. The first
// test pins the empty name to index 0. FindGlyphIndex further needs the names in ascending byte
// order.
static_assert(g_glyphList[0].m_szName[0] == 0 && g_glyphList[kGlyphListCount - 1].m_szName[0] != 0,
              "glyph list size");
// A missing row would leave a zero-filled one at the end, with bit 0 instead of 69. The number
// must be changed along with the table if another range becomes the last.
static_assert(g_unicodeRanges[kUnicodeRangeCount - 1].m_nBit == 69, "Unicode range table size");

// These definitions must stay below the tables: a constant expression can read a constexpr array
// only after its definition. constinit turns any constructor that would have to run at startup
// into a compile error, so the guarantee cannot be lost unnoticed.
constinit const CWinAnsiEncoding g_winAnsiEncoding;
constinit const CMacRomanEncoding g_macRomanEncoding;
constinit const CPDFDocEncoding g_pdfDocEncoding;
constinit const CStandardEncoding g_standardEncoding;
constinit const CMacExpertEncoding g_macExpertEncoding;
constinit const CSymbolEncoding g_symbolEncoding;
constinit const CZapfDingbatsEncoding g_zapfDingbatsEncoding;

} // namespace PDF
