// The TrueType font program: font-wide values from head, hhea, OS/2 and post, code and
// Unicode tables from the cmap subtables, glyph names from cmap and post.
#include "fonts/programs/truetypeprogram.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/trace.h"
#include "text/encodings/canonical.h"
#include "text/encodings/encoding.h"
#include "text/encodings/glyphlist.h"

namespace PDF {

using namespace FontProgramDetail;

namespace {

constexpr std::uint32_t kTagName = TTF::MakeTag("name");

// Halves go away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
double RoundHalfAway(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// The glyph-list name of an encoding block entry ("" for an undefined code).
const char* BlockName(int block, unsigned code) {
    // The encoding table gives an index into the glyph list. The mask keeps the index inside the
    // block, but it also folds a larger code onto its low byte, so callers limit the code first
    // where that matters.
    return g_glyphList[g_encodingTables[block][code & 0xFF]].m_szName;
}

unsigned short BlockUnicode(int block, unsigned code) {
    return FontProgramDetail::EncodingBlockUnicode(block, code);
}

// The Macintosh Roman character set's glyph name of a code: MacRomanEncoding with the
// characters it lacks.
const char* MacRomanGlyphName(unsigned code) {
    // Control codes, 127 and anything past one byte have no character in this set.
    if (code < 32 || code == 127 || code > 255)
        return ".notdef";
    switch (code) {
    case 0xAD:
        return "notequal";
    case 0xB0:
        return "infinity";
    case 0xB2:
        return "lessequal";
    case 0xB3:
        return "greaterequal";
    case 0xB6:
        return "partialdiff";
    case 0xB7:
        return "summation";
    case 0xB8:
        return "product";
    case 0xB9:
        return "pi";
    case 0xBA:
        return "integral";
    case 0xBD:
        return "Omega";
    case 0xC3:
        return "radical";
    case 0xC5:
        return "approxequal";
    case 0xC6:
        return "Delta";
    case 0xD7:
        return "lozenge";
    case 0xDB:
        return "Euro";
    case 0xF0:
        return "apple";
    default:
        break;
    }
    // An undefined entry becomes .notdef, so the result is never an empty string.
    const char* name = BlockName(eEncodingBlockMacRoman, code);
    return name[0] != 0 ? name : ".notdef";
}

// The reverse of MacRomanGlyphName by trying all codes in order; the lowest code with the name
// wins, and -1 means the set lacks it. Since undefined codes are called .notdef, that name gives
// 0.
int MacRomanCode(const char* name) {
    for (int c = 0; c < 256; ++c)
        if (std::strcmp(MacRomanGlyphName(static_cast<unsigned>(c)), name) == 0)
            return c;
    return -1;
}

// The lowest code wins when several carry the same name. MapCodes skips empty names before it
// asks, as an empty name would match the first undefined code.
int WinAnsiCodeOfName(const char* name) {
    for (int c = 0; c < 256; ++c)
        if (std::strcmp(BlockName(eEncodingBlockWinAnsi, static_cast<unsigned>(c)), name) == 0)
            return c;
    return -1;
}

// The two places where a symbolic subtable may keep its one-byte codes. Callers mostly reduce both
// with & 0xFF, so 0x41 and 0xF041 mean the same code 0x41.
bool IsSymbolCode(unsigned c) {
    return c < 256 || (c >= 0xF000 && c <= 0xF0FF);
}

} // namespace

unsigned short FontProgramDetail::EncodingBlockUnicode(int block, unsigned code) {
    return g_glyphList[g_encodingTables[block][code & 0xFF]].m_nUnicode;
}

// The low byte goes first whatever the machine's byte order, so hashes agree across platforms:
// 0x1234 is fed as 34 12. Bits above 16 are dropped.
void FontProgramDetail::Feed16(BSE::CHashFunction& hash, unsigned value) {
    const unsigned char b[2] = {static_cast<unsigned char>(value & 0xFF),
                                static_cast<unsigned char>((value >> 8) & 0xFF)};
    Feed(hash, b, 2);
}

void FontProgramDetail::Feed32(BSE::CHashFunction& hash, std::uint32_t value) {
    const unsigned char b[4] = {
        static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>((value >> 8) & 0xFF),
        static_cast<unsigned char>((value >> 16) & 0xFF), static_cast<unsigned char>(value >> 24)};
    Feed(hash, b, 4);
}

CFontProgramTrueType::CFontProgramTrueType() = default;

CFontProgramTrueType::~CFontProgramTrueType() {
    Clear();
}

// Replaces the program with the one in the stream. The state of an earlier font is cleared first,
// as the tables built on demand would otherwise answer for the old font.
bool CFontProgramTrueType::Read(BSE::CBufferedInputStream* stream, const unsigned short* fontName,
                                bool tolerant) {
    Clear();
    m_aGlyphToCode.clear();
    m_bGlyphToCode = false;
    // Must be set before m_font.Read, which does the reading that this choice governs.
    m_font.m_bDeferGlyphs = m_eGlyphReading == EGlyphReading::eWhenUsed;
    const bool ok = m_font.Read(stream, fontName, tolerant);
    // The lengths are kept as they were read, apart from the tables, whose bytes the setters drop.
    // The getters use them to tell which fields the font really carried.
    m_nOS2Length = m_font.m_os2.m_nSize;
    m_nPostLength = m_font.m_post.m_nSize;
    return ok;
}

bool CFontProgramTrueType::Write(BSE::CBufferedOutputStream* stream) {
    return m_font.Write(stream);
}

// Character maps

int CFontProgramTrueType::FindCmap(int platform, int encoding) const {
    const auto& records = m_font.m_cmap.m_aRecords;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TTF::CCMap::SRecord& r = records[i];
        if (r.m_nPlatformID == platform && r.m_nEncodingID == encoding &&
            (r.m_nFormat == 0 || r.m_nFormat == 4 || r.m_nFormat == 6))
            return static_cast<int>(i);
    }
    return -1;
}

// Gives a font that has a (1,0) subtable but no Windows one a (3,1) subtable by relabelling its
// (0,3) one in place. Nothing changes when a Windows subtable exists or the (0,3) one is not in
// format 4. The result is true in every case.
bool CFontProgramTrueType::Normalize() {
    if (FindCmap(3, 1) >= 0 || FindCmap(3, 0) >= 0)
        return true;
    if (FindCmap(1, 0) >= 0) {
        const int i = FindCmap(0, 3);
        if (i >= 0 && m_font.m_cmap.m_aRecords[static_cast<std::size_t>(i)].m_nFormat == 4) {
            TTF::CCMap::SRecord& r = m_font.m_cmap.m_aRecords[static_cast<std::size_t>(i)];
            r.m_nPlatformID = 3;
            r.m_nEncodingID = 1;
            // Dropping the stored bytes makes the new platform and encoding reach the written
            // font.
            m_font.m_cmap.Free();
        }
    }
    return true;
}

// Font-wide values

const unsigned short* CFontProgramTrueType::GetFontName() {
    BSE::CBasicString<unsigned short> family, style, primary;
    BSE::CBasicArray<unsigned short*> others;
    if (!m_font.m_name.GetFontNames(family, style, primary, others) || primary.IsEmpty())
        return nullptr;
    int n = 0;
    // Stopping at 255 characters leaves room for the terminator.
    for (const unsigned short* p = primary.GetData(); *p != 0 && n < 255; ++p)
        if (*p != 0x20)
            m_aName[n++] = *p;
    m_aName[n] = 0;
    return m_aName;
}

// Advance widths in thousandths of an em, one per glyph, built once: an advance of 1024 in a font
// of 2048 units gives 500. Null if the font states no units per em, since the scale is then
// unknown.
const double* CFontProgramTrueType::GetWidths() {
    if (m_bWidths)
        return m_aWidths.data();
    const unsigned upem = m_font.m_head.m_nUnitsPerEm;
    if (upem == 0)
        return nullptr;
    const auto& metrics = m_font.m_hmtx.m_aMetrics;
    const std::size_t n = static_cast<std::size_t>(GetGlyphCount());
    Fill(m_aWidths, n, 0.0);
    for (std::size_t g = 0; g < n; ++g) {
        // Glyphs beyond the long metrics repeat the last advance (the reader fills
        // them); beyond the table nothing is known.
        const unsigned advance =
            g < metrics.size() ? metrics[g].m_nAdvance : (metrics.empty() ? 0 : metrics.back().m_nAdvance);
        m_aWidths[g] = advance * 1000.0 / upem;
    }
    m_bWidths = true;
    return m_aWidths.data();
}

// Scales font units to an em of 1: with 1000 units per em the factor is 0.001. An em of zero would
// mean a division by zero, so it fails instead.
bool CFontProgramTrueType::GetFontMatrix(double matrix[6]) {
    const unsigned upem = m_font.m_head.m_nUnitsPerEm;
    if (upem == 0)
        return false;
    matrix[0] = matrix[3] = 1.0 / upem;
    matrix[1] = matrix[2] = matrix[4] = matrix[5] = 0;
    return true;
}

// Read from macStyle bits 5 (condensed) and 6 (extended); condensed wins if both are set.
const char* CFontProgramTrueType::GetFontStretch() {
    const unsigned style = m_font.m_head.m_nMacStyle;
    if (style & 0x20)
        return "Condensed";
    if (style & 0x40)
        return "Expanded";
    return "Normal";
}

// An OS/2 table of at least 68 bytes gives the weight class itself. Otherwise the bold bit of
// macStyle decides between 700 and 400.
int CFontProgramTrueType::GetFontWeight() {
    if (OS2Length() > 67)
        return m_font.m_os2.m_nUsWeightClass;
    return (m_font.m_head.m_nMacStyle & 1) ? 700 : 400;
}

// Builds the flags of a PDF font descriptor: 1 fixed pitch, 2 serif, 4 symbolic, 8 script, 32
// nonsymbolic, 64 italic. Italic can come from macStyle or from a nonzero italic angle in post.
unsigned int CFontProgramTrueType::GetFlags() {
    unsigned flags = 0;
    if (m_font.m_head.m_nMacStyle & 2)
        flags |= 64;
    if (OS2Length() > 67) {
        // The high byte is the family class. Classes below 8 set the serif flag, class 0 included,
        // and class 10 holds the scripts.
        const int family = m_font.m_os2.m_nSFamilyClass;
        if (family < 0x0800)
            flags |= 2;
        else if (family >= 0x0A00 && family <= 0x0AFF)
            flags |= 8;
    }
    if (PostLength() >= 32) {
        if (m_font.m_post.m_nIsFixedPitch != 0)
            flags |= 1;
        if (m_font.m_post.m_nItalicAngle != 0)
            flags |= 64;
    }
    // Exactly one of nonsymbolic (32) and symbolic (4) is set. A (3,1) subtable decides first,
    // then a (3,0) one; with neither, a font is nonsymbolic if some other subtable can be
    // selected.
    if (FindCmap(3, 1) >= 0)
        flags |= 32;
    else if (FindCmap(3, 0) >= 0)
        flags |= 4;
    else
        flags |= SelectCmap(false) >= 0 ? 32 : 4;
    return flags;
}

// The corners in thousandths of an em, rounded to whole numbers: an xMin of -205 in a font of 2048
// units is -100.1 and becomes -100.
bool CFontProgramTrueType::GetFontBBox(double box[4]) {
    const unsigned upem = m_font.m_head.m_nUnitsPerEm;
    if (upem == 0)
        return false;
    const TTF::CHead& h = m_font.m_head;
    const double v[4] = {double(h.m_nXMin), double(h.m_nYMin), double(h.m_nXMax), double(h.m_nYMax)};
    for (int i = 0; i < 4; ++i)
        box[i] = RoundHalfAway(v[i] * 1000.0 / upem);
    return true;
}

double CFontProgramTrueType::GetItalicAngle() {
    if (PostLength() < 32)
        return 0;
    // The table's value is a signed number with 16 fraction bits held in an unsigned field, so the
    // cast restores the sign. Dividing by 6553.6 gives tenths of a degree to round: -819200
    // becomes -125 and then -12.5.
    const auto angle = static_cast<std::int32_t>(m_font.m_post.m_nItalicAngle);
    return RoundHalfAway(angle / 6553.6) / 10.0;
}

namespace {
// Integer division cuts towards zero, unlike the rounding in GetFontBBox: 1900 of 2048 units gives
// 927, and -1900 gives -927. The product is formed in 64 bits so that it cannot overflow, and an
// em of zero gives 0.
double Thousandths(int value, unsigned upem) {
    return upem == 0 ? 0
                     : static_cast<double>(static_cast<std::int64_t>(value) * 1000 /
                                           static_cast<std::int64_t>(upem));
}
// The way back from thousandths to font units, cut towards zero, so a round trip can lose a
// little: 927 in a font of 2048 units gives 1898 where 1900 was read. The clamp comes before the
// cast because converting a double outside the range of int is undefined.
int FontUnits(double value, unsigned upem) {
    const double v = std::trunc(upem * value / 1000.0);
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}
// Keeps a large value at the edge of the field's range instead of letting it wrap to the other
// sign.
std::int16_t Clamp16(int v) {
    return static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
}
} // namespace

double CFontProgramTrueType::GetAscent() {
    return Thousandths(m_font.m_hhea.m_nAscender, m_font.m_head.m_nUnitsPerEm);
}

double CFontProgramTrueType::GetDescent() {
    return Thousandths(m_font.m_hhea.m_nDescender, m_font.m_head.m_nUnitsPerEm);
}

double CFontProgramTrueType::GetLeading() {
    return Thousandths(m_font.m_hhea.m_nLineGap, m_font.m_head.m_nUnitsPerEm);
}

double CFontProgramTrueType::GetCapHeight() {
    return OS2Length() > 67 ? Thousandths(m_font.m_os2.m_nSCapHeight, m_font.m_head.m_nUnitsPerEm) : 0;
}

double CFontProgramTrueType::GetXHeight() {
    return OS2Length() > 67 ? Thousandths(m_font.m_os2.m_nSxHeight, m_font.m_head.m_nUnitsPerEm) : 0;
}

bool CFontProgramTrueType::GetCodePageRange(unsigned int& range1, unsigned int& range2) {
    // Both range fields are there only from 86 bytes on. A table that has them but states no code
    // page at all is treated like one without them, and the base class answers.
    if (OS2Length() > 85) {
        range1 = m_font.m_os2.m_nUlCodePageRange1;
        range2 = m_font.m_os2.m_nUlCodePageRange2;
        if (range1 != 0 || range2 != 0)
            return true;
    }
    return CFontProgram::GetCodePageRange(range1, range2);
}

// Setters: each drops the stored bytes of the table it changes, so that the value
// reaches the written font.

bool CFontProgramTrueType::SetFontName(const unsigned short* name) {
    // Widens a plain string to a terminated 16-bit one. The vectors passed to AddName below are
    // temporaries that live until the end of the call, so their data must not be kept beyond it.
    static const auto u16 = [](const char* s) {
        std::vector<unsigned short> t;
        for (; *s != 0; ++s)
            t.push_back(static_cast<unsigned char>(*s));
        t.push_back(0);
        return t;
    };
    if (name == nullptr)
        return false;
    TTF::CName& table = m_font.m_name;
    m_font.SetTable(kTagName, &table);
    table.m_aRecords.clear();
    table.m_nFormat = table.m_nCount = table.m_nStringOffset = 0;
    table.m_aRecords.reserve(14);
    // Built as prefix, name and version: a font named ABC gets PDF:ABC:001.000. The terminator of
    // the prefix is taken off first so that the text can go on.
    std::vector<unsigned short> unique = u16("PDF:");
    unique.pop_back();
    for (const unsigned short* p = name; *p != 0; ++p)
        unique.push_back(*p);
    for (const char* p = ":001.000"; *p != 0; ++p)
        unique.push_back(static_cast<unsigned char>(*p));
    unique.push_back(0);
    table.AddName(3, 0, u16("This is a font which is temporarily installed. Do not use!").data());
    table.AddName(3, 1, name);
    table.AddName(3, 2, u16("Regular").data());
    table.AddName(3, 3, unique.data());
    table.AddName(3, 4, name);
    table.AddName(3, 5, u16("Version 1.0").data());
    table.AddName(3, 6, name);
    // The name records take the encoding of the first Windows character map, so a symbol font gets
    // symbol names. Without a Windows subtable the encoding is 0.
    std::uint16_t encoding = 0;
    for (const auto& r : m_font.m_cmap.m_aRecords)
        if (r.m_nPlatformID == 3) {
            encoding = r.m_nEncodingID;
            break;
        }
    // Applied after all names are added, so every Windows record carries the same encoding.
    for (auto& r : table.m_aRecords)
        if (r.m_nPlatformID == 3)
            r.m_nEncodingID = encoding;
    // Needed last: the table is then written from the new records and not from the bytes read.
    table.Free();
    return true;
}

// Sets the bold bit for weights from 700 on. A lower weight does not clear it, and the weight
// class in OS/2 is left alone.
bool CFontProgramTrueType::SetFontWeight(int weight) {
    if (weight >= 700 && !(m_font.m_head.m_nMacStyle & 1)) {
        m_font.m_head.m_nMacStyle |= 1;
        m_font.m_head.Free();
    }
    return true;
}

// Acts on the fixed-pitch flag alone, and only to switch it on; the other flags are accepted
// without effect.
bool CFontProgramTrueType::SetFlags(unsigned int flags) {
    if ((flags & 1) && m_font.m_post.m_nIsFixedPitch != 1) {
        m_font.m_post.m_nIsFixedPitch = 1;
        m_font.m_post.Free();
    }
    return true;
}

// Stores the angle with 16 fraction bits: -12 becomes -786432. The cast goes through a signed
// integer because converting a negative double straight to an unsigned type is undefined.
bool CFontProgramTrueType::SetItalicAngle(double angle) {
    const double v = std::clamp(std::trunc(angle * 65536.0), -2147483648.0, 2147483647.0);
    m_font.m_post.m_nItalicAngle = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    m_font.m_post.Free();
    return true;
}

// The value is in thousandths of an em and can only raise the ascender: 900 in a font of 2048
// units is 1843, which changes nothing if the ascender is already 1900. The stored bytes are
// dropped only on a real change.
bool CFontProgramTrueType::SetAscent(double value) {
    const int v = FontUnits(value, m_font.m_head.m_nUnitsPerEm);
    if (v > m_font.m_hhea.m_nAscender) {
        m_font.m_hhea.m_nAscender = Clamp16(v);
        m_font.m_hhea.Free();
    }
    return true;
}

// The mirror of SetAscent: the descender is normally negative, so only a smaller value is taken,
// and the line extent grows but does not shrink.
bool CFontProgramTrueType::SetDescent(double value) {
    const int v = FontUnits(value, m_font.m_head.m_nUnitsPerEm);
    if (v < m_font.m_hhea.m_nDescender) {
        m_font.m_hhea.m_nDescender = Clamp16(v);
        m_font.m_hhea.Free();
    }
    return true;
}

// As with the ascent, a line gap smaller than the font's own is ignored.
bool CFontProgramTrueType::SetLeading(double value) {
    const int v = FontUnits(value, m_font.m_head.m_nUnitsPerEm);
    if (v > m_font.m_hhea.m_nLineGap) {
        m_font.m_hhea.m_nLineGap = Clamp16(v);
        m_font.m_hhea.Free();
    }
    return true;
}

// Grows the font box so that it takes in the given one, in thousandths of an em, and raises the
// ascent and lowers the descent to match. A side already further out stays, so repeated calls
// gather the union of their boxes.
bool CFontProgramTrueType::ExtendFontBBox(double llx, double lly, double urx, double ury) {
    const unsigned upem = m_font.m_head.m_nUnitsPerEm;
    // Every value is clamped to the 16-bit range of the head fields.
    const int x0 = std::max(FontUnits(llx, upem), -32767), y0 = std::max(FontUnits(lly, upem), -32767);
    const int x1 = std::min(FontUnits(urx, upem), 32767), y1 = std::min(FontUnits(ury, upem), 32767);
    TTF::CHead& h = m_font.m_head;
    bool changed = false;
    // These two change a field only outwards and note it, so the bytes of head are dropped once,
    // and not at all if the box already fits.
    auto lower = [&](std::int16_t& field, int v) {
        if (v < field) {
            field = Clamp16(v);
            changed = true;
        }
    };
    auto raise = [&](std::int16_t& field, int v) {
        if (v > field) {
            field = Clamp16(v);
            changed = true;
        }
    };
    lower(h.m_nXMin, x0);
    lower(h.m_nYMin, y0);
    raise(h.m_nXMax, x1);
    raise(h.m_nYMax, y1);
    if (changed)
        h.Free();
    // The vertical extent in hhea follows the box; both setters make their own comparison with the
    // present values.
    SetDescent(lly);
    SetAscent(ury);
    return true;
}

// Hashes what glyphs share: the hinting programs and control values in full, and the kinds of the
// character maps. Glyph content is left to HashGlyph, so loca and glyf count here only as present
// or absent.
void CFontProgramTrueType::HashFont(BSE::CHashFunction& hash) {
    for (const TTF::CTable* t : {&m_font.m_fpgm, &m_font.m_prep, &m_font.m_cvt}) {
        // The size goes in front of the bytes, so the same bytes split differently between the
        // three tables give another hash.
        Feed32(hash, t->m_nSize);
        Feed(hash, t->m_pData, t->m_nSize);
    }
    // The length of glyf is asked of the font, because the table object holds no bytes while its
    // glyphs stay in the file.
    const unsigned char loca = m_font.m_loca.m_nSize > 0 ? 1 : 0, glyf = m_font.GetGlyfLength() > 0 ? 1 : 0;
    Feed(hash, &loca, 1);
    Feed(hash, &glyf, 1);
    auto feed16 = [&](unsigned v) { Feed16(hash, v); };
    const auto& records = m_font.m_cmap.m_aRecords;
    feed16(static_cast<unsigned>(records.size()));
    // Only the kind of each subtable is fed, not its codes, so two subsets with different mappings
    // can still agree here.
    for (const auto& r : records) {
        feed16(r.m_nPlatformID);
        feed16(r.m_nEncodingID);
        feed16(r.m_nFormat);
    }
}

// Code, glyph-name and Unicode tables

const char* const* CFontProgramTrueType::GetGlyphNames() {
    const TTF::CCMap::SRecord* r = Cmap(SelectCmap(false));
    if (r == nullptr)
        return nullptr;
    if (m_bGlyphNames)
        return m_aGlyphNames.data();
    const unsigned count = static_cast<unsigned>(GetGlyphCount());
    Fill(m_aGlyphNames, count, ".notdef");
    const bool mac = r->m_nPlatformID == 1 && r->m_nEncodingID == 0;
    const bool win = r->m_nPlatformID == 3 && r->m_nEncodingID == 1;
    if (r->m_nFormat == 0 && (mac || win)) {
        // Codes below 32 are control codes and name nothing. If several codes share a glyph, the
        // highest one with a name wins, as each overwrites the one before.
        for (unsigned c = 32; c < 256 && c < r->m_aGlyphs.size(); ++c) {
            const unsigned g = r->m_aGlyphs[c];
            if (g != 0 && g < count) {
                const char* name = mac ? MacRomanGlyphName(c) : BlockName(eEncodingBlockWinAnsi, c);
                if (name[0] != 0)
                    m_aGlyphNames[g] = name;
            }
        }
    } else if (win && (r->m_nFormat == 4 || r->m_nFormat == 6)) {
        auto name = [&](unsigned c, unsigned g) {
            if (g == 0 || g >= count)
                return;
            // Codes 1 to 255 take their WinAnsi name. If that is empty, or the code is higher, the
            // Unicode map is asked, and a code that it does not know leaves the glyph's name as it
            // is.
            const char* n = c >= 1 && c <= 255 ? BlockName(eEncodingBlockWinAnsi, c) : "";
            if (n[0] == 0) {
                n = g_unicodeToGlyphMap.GetGlyphName(static_cast<unsigned short>(c));
                if (n == nullptr)
                    return;
            }
            m_aGlyphNames[g] = n;
        };
        if (r->m_nFormat == 4)
            ForEachCode(*r, name);
        else
            for (std::size_t j = 0; j < r->m_aGlyphs.size() && r->m_nFirstCode + j < 0x10000; ++j)
                name(static_cast<unsigned>(r->m_nFirstCode + j), r->m_aGlyphs[j]);
    }
    if (PostLength() >= 32) {
        // Versions 1.0, 2.0 and 2.5 carry glyph names. Version 3.0 has none by definition and
        // passes in silence; any other version is traced and ignored.
        const TTF::CPost& post = m_font.m_post;
        if (post.m_nVersion == TTF::CPost::kVersion10 || post.m_nVersion == TTF::CPost::kVersion20 ||
            post.m_nVersion == TTF::CPost::kVersion25) {
            for (unsigned g = 0; g < count; ++g) {
                const char* n = post.GetGlyphName(g);
                if (n != nullptr)
                    m_aGlyphNames[g] = n;
            }
        } else if (post.m_nVersion != TTF::CPost::kVersion30) {
            BSE_TRACE("E", kFontProgramComponent, "Unimplemented post table version");
        }
    }
    m_bGlyphNames = true;
    return m_aGlyphNames.data();
}

// The glyph name of each of 256 codes. The table starts as the standard encoding and the selected
// subtable overwrites the codes it maps, so codes it lacks keep their standard names.
const char* const* CFontProgramTrueType::GetEncoding() {
    const TTF::CCMap::SRecord* r = Cmap(SelectCmap(false));
    if (r == nullptr)
        return nullptr;
    // The table is filled before an unsupported format is noticed below, so the cached path has to
    // test the format again to give the same null.
    if (!m_aEncoding.empty())
        return r->m_nFormat == 0 || r->m_nFormat == 4 || r->m_nFormat == 6 ? m_aEncoding.data() : nullptr;
    const char* const* names = GetGlyphNames();
    const unsigned count = static_cast<unsigned>(GetGlyphCount());
    Fill(m_aEncoding, 256, "");
    for (unsigned c = 0; c < 256; ++c)
        m_aEncoding[c] = BlockName(eEncodingBlockStandard, c);
    // The code conversions below can yield a value outside one byte, which is dropped here, as are
    // glyph indexes past the glyph count.
    auto set = [&](int c, unsigned g) {
        if (c >= 0 && c < 256 && g < count && names != nullptr)
            m_aEncoding[static_cast<std::size_t>(c)] = names[g];
    };
    const bool win = r->m_nPlatformID == 3 && r->m_nEncodingID == 1;
    if (r->m_nFormat == 0) {
        for (unsigned c = 0; c < 256 && c < r->m_aGlyphs.size(); ++c)
            set(static_cast<int>(c), r->m_aGlyphs[c]);
    } else if (r->m_nFormat == 6 && win) {
        for (std::size_t j = 0; j < r->m_aGlyphs.size() && r->m_nFirstCode + j < 0x10000; ++j)
            set(CEncoding::GetCodeFromUnicode(&g_winAnsiEncoding, static_cast<unsigned>(r->m_nFirstCode + j)),
                r->m_aGlyphs[j]);
    } else if (r->m_nFormat == 4 && win) {
        ForEachCode(*r, [&](unsigned c, unsigned g) {
            set(CEncoding::GetCodeFromUnicode(&g_winAnsiEncoding, c), g);
        });
    } else if (r->m_nFormat != 4 && r->m_nFormat != 6) {
        return nullptr;
    }
    return m_aEncoding.data();
}

// One Unicode value per glyph, 0 where none is known, built once. The character map is read first;
// post names then fill gaps and replace private-use values of a symbolic subtable.
const unsigned short* CFontProgramTrueType::GetUnicodes() {
    if (m_bUnicodes)
        return m_aUnicodes.data();
    if (m_font.m_cmap.m_aRecords.empty())
        return nullptr;
    bool symbolic = false;
    const TTF::CCMap::SRecord* r = Cmap(UnicodeCmap(symbolic));
    if (r == nullptr)
        return nullptr;
    const unsigned count = static_cast<unsigned>(GetGlyphCount());
    Fill(m_aUnicodes, count, static_cast<unsigned short>(0));
    const bool mac = r->m_nPlatformID == 1 && r->m_nEncodingID == 0;
    if (r->m_nFormat == 4 && r->m_nPlatformID == 3) {
        ForEachCode(*r, [&](unsigned c, unsigned g) {
            // The first code met for a glyph stays, so with codes in ascending order a glyph
            // shared by U+0020 and U+00A0 keeps U+0020. Control codes are no useful text and are
            // passed over.
            if (g != 0 && g < count && c > 31 && m_aUnicodes[g] == 0)
                m_aUnicodes[g] = static_cast<unsigned short>(c);
        });
    } else if (r->m_nFormat == 6) {
        for (std::size_t j = 0; j < r->m_aGlyphs.size(); ++j) {
            const std::size_t c = r->m_nFirstCode + j;
            const unsigned g = r->m_aGlyphs[j];
            if (g >= count || c > 0xFFFF)
                continue;
            // Codes of a Macintosh subtable are bytes of that character set and need its table,
            // while Windows codes are already Unicode. Unlike in format 4, the last code of a
            // glyph wins here.
            if (mac && c <= 255)
                m_aUnicodes[g] = BlockUnicode(eEncodingBlockMacRoman, static_cast<unsigned>(c));
            else if (r->m_nPlatformID == 3)
                m_aUnicodes[g] = static_cast<unsigned short>(c);
        }
    } else if (r->m_nFormat == 0) {
        for (unsigned c = 0; c < 256 && c < r->m_aGlyphs.size(); ++c) {
            const unsigned g = r->m_aGlyphs[c];
            if (g >= count)
                continue;
            if (mac)
                m_aUnicodes[g] = BlockUnicode(eEncodingBlockMacRoman, c);
            else if (r->m_nPlatformID == 3 && r->m_nEncodingID == 1)
                m_aUnicodes[g] = BlockUnicode(eEncodingBlockWinAnsi, c);
            else if (r->m_nPlatformID == 3 && r->m_nEncodingID == 0)
                m_aUnicodes[g] = static_cast<unsigned short>(c);
        }
    }
    if (PostLength() >= 32 && m_font.m_post.m_nVersion != TTF::CPost::kVersion30) {
        for (unsigned g = 0; g < count; ++g) {
            const unsigned short u = m_aUnicodes[g];
            // A value from U+E000 to U+F8FF in a symbolic subtable says nothing about the
            // character, so a known name is better: a glyph at U+F061 named alpha becomes U+03B1.
            // If the name is unknown the private value stays.
            if (u != 0 && !(symbolic && u >= 0xE000 && u <= 0xF8FF))
                continue;
            const char* name = m_font.m_post.GetGlyphName(g);
            if (name == nullptr || name[0] == 0 || std::strcmp(name, ".notdef") == 0)
                continue;
            const int k = FindGlyphIndex(name);
            if (k >= 0)
                m_aUnicodes[g] = g_glyphList[k].m_nUnicode;
        }
    }
    m_bUnicodes = true;
    return m_aUnicodes.data();
}

// Fills m_aCodeToGlyph, which the caller must have sized to n and preset to 0xFFFF, from one
// subtable. Symbolic use goes by the code alone; otherwise each code's name is turned into the
// subtable's own code and looked up. True means that some name led to no code, and those codes are
// marked in unresolvedCodes if it is given.
bool CFontProgramTrueType::MapCodes(const TTF::CCMap::SRecord& r, int n, bool symbolic,
                                    const char* const* names, const unsigned short* unicodes,
                                    std::vector<unsigned char>* unresolvedCodes) {
    const unsigned count = static_cast<unsigned>(GetGlyphCount());
    auto& map = m_aCodeToGlyph;
    // 0xFFFF stands for a code without a glyph. An entry already set is not replaced, so the first
    // mapping wins and a second pass over another subtable can only fill gaps.
    auto setIfFree = [&](unsigned k, unsigned g) {
        if (k < static_cast<unsigned>(n) && map[k] == 0xFFFF && g < count)
            map[k] = static_cast<unsigned short>(g);
    };
    // Names are not consulted here. The codes are folded onto one byte, so 0xF041 sets entry 0x41
    // unless 0x41 itself was met earlier.
    if (symbolic) {
        if (r.m_nFormat == 4)
            ForEachCode(r, [&](unsigned c, unsigned g) {
                if (IsSymbolCode(c))
                    setIfFree(c & 0xFF, g);
            });
        else if (r.m_nFormat == 6)
            for (std::size_t j = 0; j < r.m_aGlyphs.size(); ++j) {
                const std::size_t c = r.m_nFirstCode + j;
                if (c <= 0xFFFF && IsSymbolCode(static_cast<unsigned>(c)))
                    setIfFree(static_cast<unsigned>(c) & 0xFF, r.m_aGlyphs[j]);
            }
        else if (r.m_nFormat == 0)
            for (unsigned c = 0; c < 256 && c < r.m_aGlyphs.size(); ++c)
                setIfFree(c, r.m_aGlyphs[c]);
        return false;
    }
    if (names == nullptr)
        return false;
    // A Unicode-platform subtable is read as the Windows Unicode one.
    const bool win = (r.m_nPlatformID == 3 && r.m_nEncodingID == 1) || r.m_nPlatformID == 0;
    const bool sym = r.m_nPlatformID == 3 && r.m_nEncodingID == 0;
    const bool mac = r.m_nPlatformID == 1 && r.m_nEncodingID == 0;
    bool unresolved = false;
    // The size test matters for symbolic maps, for which the caller passes an empty list.
    auto markUnresolved = [&](int c) {
        unresolved = true;
        if (unresolvedCodes != nullptr && static_cast<std::size_t>(c) < unresolvedCodes->size())
            (*unresolvedCodes)[static_cast<std::size_t>(c)] = 1;
    };
    // The glyph of a code in the subtable, or -1.
    auto glyphOf = [&](unsigned code) -> int {
        if (r.m_nFormat == 4) {
            const std::size_t segCount = std::min(r.GetSegCount(), r.m_aEndCode.size());
            // The last segment only closes the table at 0xFFFF and is left out. The first segment
            // that holds the code decides, even if it gives glyph 0.
            for (std::size_t i = 0; i + 1 < segCount; ++i)
                if (r.m_aStartCode[i] <= code && code <= r.m_aEndCode[i])
                    return static_cast<int>(SegmentGlyph(r, i, code));
            return -1;
        }
        if (r.m_nFormat == 6)
            return code >= r.m_nFirstCode && code - r.m_nFirstCode < r.m_aGlyphs.size()
                       ? r.m_aGlyphs[code - r.m_nFirstCode]
                       : -1;
        return code < r.m_aGlyphs.size() ? r.m_aGlyphs[code] : -1;
    };
    if (r.m_nFormat == 4 && sym) {
        // Of a code mapped both at the code itself and at 0xF000 + code the first stays, as for
        // a symbolic font: the one viewers draw.
        ForEachCode(r, [&](unsigned c, unsigned g) {
            if (IsSymbolCode(c))
                setIfFree(c & 0xFF, g);
        });
        return false;
    }
    // Such a subtable has no character set through which names could be looked up, so its codes
    // are used directly, and they replace entries already set.
    if (r.m_nFormat == 6 && !win && !mac) {
        for (std::size_t j = 0; j < r.m_aGlyphs.size(); ++j) {
            const std::size_t c = r.m_nFirstCode + j;
            if (c < static_cast<std::size_t>(n) && r.m_aGlyphs[j] < count)
                map[c] = r.m_aGlyphs[j];
        }
        return false;
    }
    if (!(r.m_nFormat == 0 || r.m_nFormat == 4 || r.m_nFormat == 6) || !(win || mac))
        return false;
    // The way is from code to name, from name to the code in the subtable and from there to the
    // glyph. In a (1,0) subtable a text code named notequal is looked up at 0xAD, whatever the
    // text code itself is.
    for (int c = 0; c < n; ++c) {
        const char* name = names[c];
        if (name == nullptr || name[0] == 0)
            continue;
        // An explicit .notdef maps to glyph 0, unlike an empty name, which leaves the entry free.
        if (std::strcmp(name, ".notdef") == 0) {
            map[static_cast<std::size_t>(c)] = 0;
            continue;
        }
        int code;
        bool byText = false;
        if (mac)
            code = MacRomanCode(name);
        else if (r.m_nFormat == 0)
            code = WinAnsiCodeOfName(name);
        else {
            unsigned short u = FontProgramDetail::GlyphNameToUnicode(name);
            // A name with a suffix or of a ligature of one character ("a.alt") is looked up by
            // the character the naming rules read from it, as viewers draw it.
            if (unsigned short units[2]; u == 0 && GetUnicodesFromGlyphName(name, units, 2) == 1)
                u = units[0];
            // A name the glyph list does not know ("g120", "glyph7") is looked up by the code's
            // text, as viewers look it up (writers that name the glyphs of a program without
            // names by their indexes give each glyph's text in the ToUnicode map); a text the
            // map lacks leaves the code to the fallback below, as a name without a value.
            if (u == 0 && unicodes != nullptr) {
                u = unicodes[c];
                // Remembers that the code came from the text and not from the name, as that
                // changes what happens if the subtable lacks it.
                byText = u != 0;
            }
            code = u == 0 ? -1 : u;
        }
        if (code < 0) {
            markUnresolved(c);
            continue;
        }
        const int g = glyphOf(static_cast<unsigned>(code));
        // A name that was understood but is missing in the subtable leaves 0xFFFF without being
        // marked, so the fallback by code will not touch it. A miss that came from the text is
        // marked.
        if (g >= 0 && static_cast<unsigned>(g) < count)
            map[static_cast<std::size_t>(c)] = static_cast<unsigned short>(g);
        else if (byText)
            markUnresolved(c);
    }
    return unresolved;
}

// Works in stages, each filling what the earlier ones left open: the selected subtable, the names
// in post, the code as glyph index if there is no subtable, and a second subtable for unresolved
// names. The result lies in a buffer shared with GetUnicodeToGlyphMap, so it holds only until the
// next call of either.
const unsigned short* CFontProgramTrueType::GetCodeToGlyphMap(int n, bool symbolic,
                                                              const char* const* names,
                                                              const unsigned short* unicodes) {
    m_aCodeToGlyph.clear();
    m_bCodeToGlyph = false;
    if (n <= 0)
        return nullptr;
    Fill(m_aCodeToGlyph, static_cast<std::size_t>(n), static_cast<unsigned short>(0xFFFF));
    const int i = SelectCmap(symbolic);
    bool unresolved = false;
    std::vector<unsigned char> unresolvedCodes(symbolic ? 0 : static_cast<std::size_t>(n), 0);
    if (i >= 0)
        unresolved = MapCodes(*Cmap(i), n, symbolic, names, unicodes, &unresolvedCodes);
    const TTF::CPost& post = m_font.m_post;
    if (names != nullptr && PostLength() >= 32 && post.m_nVersion != TTF::CPost::kVersion30) {
        const unsigned count = static_cast<unsigned>(GetGlyphCount());
        for (int c = 0; c < n; ++c) {
            unsigned short& e = m_aCodeToGlyph[static_cast<std::size_t>(c)];
            // Only codes without a glyph or with glyph 0 are looked up by name, so post adds to
            // the character map but does not override it.
            if ((e != 0 && e != 0xFFFF) || names[c] == nullptr || names[c][0] == 0)
                continue;
            if (std::strcmp(names[c], ".notdef") == 0) {
                e = 0;
                continue;
            }
            // The first glyph with the name wins. The search runs over all glyphs for each open
            // code, so its cost is the product of the two.
            for (unsigned g = 0; g < count; ++g) {
                const char* pn = post.GetGlyphName(g);
                // Version 1.0 has one fixed list of names in glyph order, so the first glyph
                // without a name means that none follow. In other versions a gap can lie between
                // named glyphs.
                if (pn == nullptr && post.m_nVersion == TTF::CPost::kVersion10)
                    break;
                if (pn != nullptr && std::strcmp(pn, names[c]) == 0) {
                    e = static_cast<unsigned short>(g);
                    break;
                }
            }
        }
    }
    // Without a character map a code is the glyph index.
    if (i < 0)
        for (int c = 0; c < n && c < GetGlyphCount(); ++c)
            if (m_aCodeToGlyph[static_cast<std::size_t>(c)] == 0xFFFF)
                m_aCodeToGlyph[static_cast<std::size_t>(c)] = static_cast<unsigned short>(c);
    // The codes whose names the Unicode subtable cannot resolve take their glyphs by the code
    // in a (3,0) or (1,0) subtable. A code whose name it resolves keeps what it gives there,
    // also none (its Unicode missing, or mapped past the glyphs in a damaged subtable): viewers
    // draw .notdef for it (poppler nothing for an index past the glyphs), never the glyph of the
    // code in the other subtable.
    if (!symbolic && unresolved) {
        // The symbol subtable is preferred to the Macintosh one, and the subtable already used
        // above is not read again.
        int j = FindCmap(3, 0);
        if (j < 0)
            j = FindCmap(1, 0);
        if (j >= 0 && j != i) {
            // MapCodes in its symbolic mode fills every free entry, also those of names that were
            // resolved but had no glyph. The copy lets these be put back, so that only marked
            // codes gain a glyph.
            const std::vector<unsigned short> before(m_aCodeToGlyph.begin(), m_aCodeToGlyph.end());
            MapCodes(*Cmap(j), n, true, nullptr, nullptr);
            for (std::size_t c = 0; c < before.size(); ++c)
                if (unresolvedCodes[c] == 0)
                    m_aCodeToGlyph[c] = before[c];
        }
    }
    m_bCodeToGlyph = true;
    return m_aCodeToGlyph.data();
}

// Entry k becomes the glyph of unicodes[k], or 0xFFFF if there is none. It clears and refills the
// same buffer as GetCodeToGlyphMap, so the two results cannot be held at once.
const unsigned short* CFontProgramTrueType::GetUnicodeToGlyphMap(int n, const unsigned short* unicodes) {
    m_aCodeToGlyph.clear();
    m_bCodeToGlyph = false;
    if (n <= 0 || unicodes == nullptr)
        return nullptr;
    const TTF::CCMap::SRecord* r = Cmap(SelectCmap(false));
    if (r == nullptr)
        return nullptr;
    Fill(m_aCodeToGlyph, static_cast<std::size_t>(n), static_cast<unsigned short>(0xFFFF));
    const unsigned count = static_cast<unsigned>(GetGlyphCount());
    auto lookup = [&](unsigned u) -> int {
        if (r->m_nFormat == 4) {
            // The shortest of the arrays sets the limit, since a damaged subtable may state more
            // segments than it holds.
            const std::size_t segCount =
                std::min({r->GetSegCount(), r->m_aEndCode.size(), r->m_aStartCode.size()});
            if (segCount < 2)
                return -1;
            // Finds the first segment whose end is not below u, which relies on ascending end
            // codes. The closing segment is the stop value: ending there means not found. With
            // ends 0x7E, 0xFF and 0xFFFF, 0xA9 leads to segment 1, whose start must still be
            // checked.
            std::size_t lo = 0, hi = segCount - 1;
            while (lo < hi) {
                const std::size_t mid = lo + (hi - lo) / 2;
                if (r->m_aEndCode[mid] < u)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            if (lo < segCount - 1 && r->m_aStartCode[lo] <= u && u <= r->m_aEndCode[lo]) {
                const unsigned g = SegmentGlyph(*r, lo, u);
                // An index past the glyph count is treated as no glyph, so the canonical
                // equivalent gets its turn.
                return g < count ? static_cast<int>(g) : -1;
            }
            return -1;
        }
        if (r->m_nFormat == 6 && u >= r->m_nFirstCode && u - r->m_nFirstCode < r->m_aGlyphs.size()) {
            const unsigned g = r->m_aGlyphs[u - r->m_nFirstCode];
            return g < count ? static_cast<int>(g) : -1;
        }
        return -1;
    };
    // With another format every entry stays 0xFFFF, but the map is still returned.
    if (r->m_nFormat == 4 || r->m_nFormat == 6)
        for (int k = 0; k < n; ++k) {
            int g = lookup(unicodes[k]);
            if (g < 0) {
                // A character the font lacks is tried once more under its canonical equivalent; 0
                // means that it has none.
                const unsigned e = GetCanonicalEquivalent(unicodes[k]);
                if (e != 0)
                    g = lookup(e);
            }
            if (g >= 0)
                m_aCodeToGlyph[static_cast<std::size_t>(k)] = static_cast<unsigned short>(g);
        }
    m_bCodeToGlyph = true;
    return m_aCodeToGlyph.data();
}

// The reverse of the symbolic code map: one code per glyph, 0xFFFF for glyphs without a code. If
// several codes share a glyph, the last one read stays. Null without a usable subtable.
const unsigned short* CFontProgramTrueType::GetGlyphToCodeMap() {
    const TTF::CCMap::SRecord* r = Cmap(SelectCmap(true));
    if (r == nullptr)
        return nullptr;
    // Tested after the subtable, so a font without one gets null and not an old table.
    if (m_bGlyphToCode)
        return m_aGlyphToCode.data();
    const unsigned count = static_cast<unsigned>(GetGlyphCount());
    Fill(m_aGlyphToCode, count, static_cast<unsigned short>(0xFFFF));
    if (r->m_nFormat == 4) {
        ForEachCode(*r, [&](unsigned c, unsigned g) {
            if (IsSymbolCode(c) && g < count)
                m_aGlyphToCode[g] = static_cast<unsigned short>(c & 0xFF);
        });
    } else if (r->m_nFormat == 6) {
        for (std::size_t j = 0; j < r->m_aGlyphs.size(); ++j) {
            const std::size_t c = r->m_nFirstCode + j;
            if (c <= 0xFFFF && IsSymbolCode(static_cast<unsigned>(c)) && r->m_aGlyphs[j] < count)
                m_aGlyphToCode[r->m_aGlyphs[j]] = static_cast<unsigned short>(c);
        }
    } else if (r->m_nFormat == 0) {
        for (unsigned c = 0; c < 256 && c < r->m_aGlyphs.size(); ++c)
            if (r->m_aGlyphs[c] < count)
                m_aGlyphToCode[r->m_aGlyphs[c]] = static_cast<unsigned short>(c);
    }
    m_bGlyphToCode = true;
    return m_aGlyphToCode.data();
}

// Adds a copy of glyph g at the end of the font and lets code c, or the code that name has in each
// subtable, lead to the copy. The glyph count, outlines, offsets, character maps, metrics and
// caches all have to grow together. Returns the new index, which is the old glyph count, or 0 if
// no copy was made; 0 cannot be a new index because g itself exists.
int CFontProgramTrueType::DuplicateGlyph(int g, int c, const char* name) {
    const int count = GetGlyphCount();
    // A glyph count of 0xFFFF leaves no room for another glyph.
    if (g < 0 || g >= count || c == 0 || count >= 0xFFFF)
        return 0;
    const auto G = static_cast<unsigned>(count);
    // The glyph's bytes (read from the font file when its glyphs are there).
    const bool hasGlyf = m_font.GetGlyfLength() != 0;
    const unsigned char* data = nullptr;
    // Fetched before the glyph count and the tables change. A glyph whose bytes cannot be had is
    // copied as an empty one.
    std::uint32_t bytes = 0;
    if (hasGlyf && !m_font.GetGlyphBytes(static_cast<std::uint32_t>(g), data, bytes))
        bytes = 0;
    // A glyph without contours (the zeros that stand for glyph 0 in a glyf whose every glyph was
    // lost) draws nothing: its copy is an empty glyph, no bytes, as a reader of the program
    // takes bytes of no contour for damage.
    if (bytes < 2 || (data[0] | data[1]) == 0)
        bytes = 0;
    // Dropping the bytes of maxp makes the new count reach the written font.
    m_font.m_maxp.m_nNumGlyphs = static_cast<std::uint16_t>(G + 1);
    m_font.m_maxp.Free();

    // The copy of the glyph's bytes at the end of glyf, with one more loca entry.
    if (hasGlyf) {
        const bool longFormat = m_font.m_head.m_nIndexToLocFormat == 1;
        const std::uint32_t entry = longFormat ? 4 : 2;
        std::uint32_t length = bytes;
        if (!longFormat && length % 2 != 0)
            ++length; // a short loca addresses even offsets only
        const std::uint32_t old = m_font.AppendGlyph(G, data, bytes, length);
        TTF::CTable& loca = m_font.m_loca;
        // G + 1 glyphs need G + 2 offsets, since the last one closes the table: with G = 10 and
        // short entries that is 24 bytes. A longer table still grows by one entry.
        loca.SetSize(std::max(loca.m_nSize + entry, (G + 2) * entry));
        // Entry G used to close the table. It now becomes the start of the copy, and the entry
        // after it the new end.
        loca.m_nPosition = G * entry;
        // Long entries hold the offset itself, short ones half of it, which is why the length was
        // made even above.
        for (std::uint32_t p : {old, old + length}) {
            if (longFormat)
                loca.PutULong(p);
            else
                loca.PutUShort(static_cast<std::uint16_t>(p / 2));
        }
        auto& sizes = m_font.m_loca.m_aGlyphSizes;
        // The list of sizes is kept in step only if it is in use; an empty one stays empty.
        if (!sizes.empty()) {
            const std::uint32_t size = static_cast<std::size_t>(g) < sizes.size() ? sizes[static_cast<std::size_t>(g)] : 0;
            sizes.resize(G + 1, 0);
            sizes[G] = size;
        }
    }

    int k = name != nullptr ? FindGlyphIndex(name) : -1;
    // The character of the copy in Unicode subtables: the value of the name in the glyph list,
    // else the code itself.
    const unsigned unicode = k >= 0 ? g_glyphList[k].m_nUnicode : static_cast<unsigned>(c);
    const int macCode = name != nullptr ? MacRomanCode(name) : -1;
    // Every subtable in a supported format is changed, so the copy is found whichever one a reader
    // picks. Codes other than the chosen one keep leading to the original glyph.
    for (TTF::CCMap::SRecord& r : m_font.m_cmap.m_aRecords) {
        const bool mac = r.m_nPlatformID == 1 && r.m_nEncodingID == 0;
        // Format 0 is a plain array of glyph indexes, so one entry is changed in place. If the
        // name has no code in the subtable's character set, the subtable stays as it is.
        if (r.m_nFormat == 0) {
            int code = -1;
            if (name == nullptr)
                code = c <= 255 ? c : -1;
            else if (mac)
                code = macCode;
            else if (r.m_nPlatformID == 3 && r.m_nEncodingID == 1)
                code = WinAnsiCodeOfName(name);
            if (code >= 0 && static_cast<std::size_t>(code) < r.m_aGlyphs.size())
                r.m_aGlyphs[static_cast<std::size_t>(code)] = static_cast<std::uint16_t>(G);
            continue;
        }
        if (r.m_nFormat != 4 && r.m_nFormat != 6)
            continue;
        // Without a name the copy serves a code of a symbolic or composite font, which the code
        // map reads at the code itself or (in a symbolic subtable) at U+F000 on: of the two, the
        // one the first segment holding either holds, else the one of the subtable's kind. It is
        // one code for all segments: the high byte of each segment's start, taken in turn, let a
        // damaged segment of another one that runs over the code give the code back its glyph,
        // and gave the copy a code no code map reads.
        const unsigned page = r.m_nPlatformID == 3 && r.m_nEncodingID == 0 ? 0xF000u : 0u;
        unsigned h = name == nullptr ? (page + static_cast<unsigned>(c)) & 0xFFFF
                                     : (mac && macCode >= 0 ? static_cast<unsigned>(macCode) : unicode);
        // Formats 4 and 6 are rebuilt from a full list of code and glyph pairs: all present ones
        // except h, then h with the copy.
        std::vector<std::pair<unsigned, unsigned>> pairs;
        if (r.m_nFormat == 4) {
            const std::size_t segments = std::min({r.GetSegCount(), r.m_aStartCode.size(), r.m_aEndCode.size(),
                                                   r.m_aIdDelta.size(), r.m_aIdRangeOffset.size()});
            if (name == nullptr) {
                const unsigned low = static_cast<unsigned>(c) & 0xFFFF, paged = (page + low) & 0xFFFF;
                for (std::size_t i = 0; i + 1 < segments; ++i) {
                    const auto in = [&](unsigned code) { return r.m_aStartCode[i] <= code && code <= r.m_aEndCode[i]; };
                    // For a code of 0x41 in a (3,0) subtable the candidates are 0xF041 and 0x41.
                    // If no segment holds either, h keeps the value set above.
                    if (page != 0 && in(paged)) {
                        h = paged;
                        break;
                    }
                    if (in(low)) {
                        h = low;
                        break;
                    }
                }
            }
            // A code that the segments of a damaged subtable hold more than once keeps the glyph of
            // the first of them, the one the code map of the program and the viewers read: the
            // rebuild would keep the lowest glyph of the code, which the text's glyphs, and so the
            // subset, need not hold.
            std::vector<bool> held(0x10000, false);
            for (std::size_t i = 0; i + 1 < segments; ++i) {
                // 0xFFFF is reserved for the closing segment and is left out. The code is counted
                // in a type wider than 16 bits, so a segment that ends at 0xFFFF cannot make the
                // loop wrap.
                for (unsigned code = r.m_aStartCode[i]; code <= r.m_aEndCode[i] && code < 0xFFFF; ++code)
                    if (code != h && !held[code]) {
                        held[code] = true;
                        pairs.emplace_back(code, SegmentGlyph(r, i, code));
                    }
            }
        } else {
            // A trimmed table lies in one range of codes, so the page is taken from its first
            // code: a first code of 0xF020 and c = 0x41 give 0xF041.
            if (name == nullptr)
                h = ((r.m_nFirstCode & 0xFF00u) + static_cast<unsigned>(c)) & 0xFFFF;
            for (std::size_t j = 0; j < r.m_aGlyphs.size() && r.m_nFirstCode + j < 0xFFFF; ++j)
                if (r.m_nFirstCode + j != h)
                    pairs.emplace_back(static_cast<unsigned>(r.m_nFirstCode + j), r.m_aGlyphs[j]);
        }
        // The copy's own pair comes in here, after the old glyph of h was left out, so h occurs
        // once.
        if (h < 0xFFFF)
            pairs.emplace_back(h, G);
        RebuildFormat4(r, pairs);
    }
    m_font.m_cmap.Free();

    // Metrics: every entry a long one, the copy's those of the glyph.
    auto copyMetrics = [&](TTF::CMetricsHeader& header, TTF::CMetrics& metrics) {
        header.Free();
        metrics.Free();
        header.m_nNumberOfLongMetrics = static_cast<std::uint16_t>(G + 1);
        auto& m = metrics.m_aMetrics;
        // Taken by value before the list grows, as resizing may move the entries. A glyph beyond
        // the list gives default metrics.
        const TTF::CMetrics::SMetric copy =
            static_cast<std::size_t>(g) < m.size() ? m[static_cast<std::size_t>(g)] : TTF::CMetrics::SMetric{};
        m.resize(G + 1);
        m[G] = copy;
    };
    // A count of zero means that the font has no metrics in this direction, and none are made up
    // for the copy.
    if (m_font.m_hhea.m_nNumberOfLongMetrics != 0)
        copyMetrics(m_font.m_hhea, m_font.m_hmtx);
    if (m_font.m_vhea.m_nNumberOfLongMetrics != 0)
        copyMetrics(m_font.m_vhea, m_font.m_vmtx);

    // Widths already handed out are extended and not built anew. If they were not built yet,
    // GetWidths will read the copy's metrics later.
    if (m_bWidths && static_cast<std::size_t>(g) < m_aWidths.size()) {
        m_aWidths.resize(G + 1, 0);
        m_aWidths[G] = m_aWidths[static_cast<std::size_t>(g)];
    }
    // The usage buffer grows only if one exists, and the copy begins with 0, not marked as used.
    if (GetBufferLength() > 0)
        m_aUsage.resize(G + 1, 0);
    // The caches built from the character maps and the glyph count go.
    DropCmapCaches();
    return static_cast<int>(G);
}

} // namespace PDF
