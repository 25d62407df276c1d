// The outline and box converters over the Type 1 and Type 2 charstring parsers: a
// counting pass sizes the path, a filling pass stores points and hints.
#include <algorithm>
#include <cstring>

#include "base/trace.h"
#include "fonts/cff/tables.h"
#include "fonts/programs/charstrings.h"
#include "fonts/type1/pfb.h"

namespace PDF {

namespace {

// The ghost rule: negative widths become 0; -20 marks a top ghost, -21 a bottom one.
void GhostStem(double& width, unsigned char& flags, bool integerPart) {
    if (width >= 0)
        return;
    // With integerPart the fraction is dropped before the compare, so a width of -20.5 counts as
    // -20 and marks a top ghost. Without it only an exact -20 or -21 sets a flag; the width still
    // ends as 0.
    const double w = integerPart ? static_cast<double>(static_cast<long long>(width)) : width;
    if (w == -20)
        flags |= CFontProgram::kHintTopGhost;
    else if (w == -21)
        flags |= CFontProgram::kHintBottomGhost;
    width = 0;
}

} // namespace

// ---- Type 1 outlines ----

CFontProgram::COutline* CType1CharstringToOutlineConverter::Convert(const unsigned char* data,
                                                                    std::int64_t length) {
    // The charstring is parsed twice with the same callbacks, and m_bCounting tells them whether
    // to count or to store. State is reset before both parses so that they start from the same
    // point and make the same calls, which keeps the counts right for the storing pass.
    m_pPath.reset();
    m_pCompound.reset();
    m_nPointCount = m_nHintCount = 0;
    m_bCounting = true;
    ResetState();
    m_iResult = Parse(data, length);
    // A charstring that draws nothing leaves m_pPath null, even if it declares stems, and Convert
    // then returns null unless a compound was made.
    if (m_nPointCount > 0) {
        m_pPath = std::make_unique<CFontProgram::CPath>();
        m_pPath->Allocate(m_nPointCount, m_bHints ? m_nHintCount : 0);
    }
    m_bCounting = false;
    m_pCompound.reset();
    ResetState();
    m_iResult = Parse(data, length);
    // A composite wins over a path: points drawn beside it are thrown away. Either way the caller
    // takes ownership of the returned outline.
    if (m_pCompound) {
        m_pPath.reset();
        return m_pCompound.release();
    }
    return m_pPath.release();
}

void CType1CharstringToOutlineConverter::Point(unsigned char flag, double px, double py) {
    if (m_bCounting)
        ++m_nPointCount;
    else if (m_pPath)
        m_pPath->AddPoint(flag, px, py);
}

void CType1CharstringToOutlineConverter::Stem(double position, double width, unsigned char flags) {
    // This test comes before the counting, so with hints off nothing is counted and nothing is
    // stored, in step with the hint size of 0 given to Allocate.
    if (!m_bHints)
        return;
    if (m_bCounting) {
        ++m_nHintCount;
        return;
    }
    GhostStem(width, flags, false);
    if (m_pPath)
        m_pPath->AddHint(position, flags, width);
}

// Stem edges are given from the side bearing point; the hints hold glyph-space edges.
void CType1CharstringToOutlineConverter::OnHStem(double y, double dy) {
    Stem(y + m_dSby, dy, CFontProgram::kHintHorizontal);
}

void CType1CharstringToOutlineConverter::OnVStem(double x, double dx) {
    Stem(x + m_dSbx, dx, CFontProgram::kHintVertical);
}

void CType1CharstringToOutlineConverter::OnLineTo(double dx, double dy) {
    // The deltas count from the current point, which these callbacks read but do not move.
    Point(CFontProgram::kLine, m_dX + dx, m_dY + dy);
}

void CType1CharstringToOutlineConverter::OnMoveTo(double dx, double dy) {
    Point(CFontProgram::kMove, m_dX + dx, m_dY + dy);
}

void CType1CharstringToOutlineConverter::OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3,
                                                   double dy3) {
    // The three delta pairs are chained, each from the point before. From (100,100), the pairs
    // (10,0), (10,10), (0,10) give (110,100), (120,110), (120,120).
    const double x1 = m_dX + dx1, y1 = m_dY + dy1;
    const double x2 = x1 + dx2, y2 = y1 + dy2;
    Point(CFontProgram::kCurve, x1, y1);
    Point(CFontProgram::kCurve, x2, y2);
    Point(CFontProgram::kCurve, x2 + dx3, y2 + dy3);
}

void CType1CharstringToOutlineConverter::OnClosePath() {
    // Closing adds no point; it marks the last stored one, so the counting pass has nothing to
    // count here.
    if (!m_bCounting && m_pPath && m_pPath->m_nPoints > 0)
        m_pPath->m_aFlags[static_cast<std::size_t>(m_pPath->m_nPoints - 1)] |= CFontProgram::kClose;
}

int CType1CharstringToOutlineConverter::OnSeac(double, double adx, double ady, int bchar, int achar) {
    // Codes outside 0 to 255 have no standard name. The refusal is the same in both passes, so no
    // compound is made from them.
    if (bchar < 0 || bchar > 255 || achar < 0 || achar > 255)
        return -2;
    if (m_bCounting)
        return 0;
    const char* baseName = FontProgramDetail::StandardName(bchar);
    const char* accentName = FontProgramDetail::StandardName(achar);
    // The sorted name index is used when one was given, else the font is searched by name. Both
    // results may be negative for a missing name, which becomes glyph 0 below.
    const int base = m_pNames != nullptr ? m_pNames->Find(baseName) : m_pFont->FindGlyph(baseName);
    const int accent = m_pNames != nullptr ? m_pNames->Find(accentName) : m_pFont->FindGlyph(accentName);
    m_pCompound = std::make_unique<CFontProgram::CCompound>();
    m_pCompound->Add(std::max(base, 0), 0, 0);
    m_pCompound->Add(std::max(accent, 0), adx, ady);
    return 0;
}

// ---- Type 1 boxes ----

bool CType1CharstringToBBoxConverter::AddCharstring(const unsigned char* data, std::int64_t length,
                                                    double box[4]) {
    // True only says that a charstring was there and was parsed; the parser's own result stays in
    // m_iResult. The box is widened, not reset, so the caller sets its start values and can gather
    // several glyphs in one box.
    if (data == nullptr || length <= 0)
        return false;
    m_pBox = box;
    ResetState();
    m_iResult = Parse(data, length);
    m_pBox = nullptr;
    return true;
}

void CType1CharstringToBBoxConverter::Add(double px, double py) {
    if (m_pBox == nullptr)
        return;
    // The order is x min, x max, y min, y max, not the corner order of a font box.
    m_pBox[0] = std::min(m_pBox[0], px);
    m_pBox[1] = std::max(m_pBox[1], px);
    m_pBox[2] = std::min(m_pBox[2], py);
    m_pBox[3] = std::max(m_pBox[3], py);
}

void CType1CharstringToBBoxConverter::OnLineTo(double dx, double dy) {
    Add(m_dX + dx, m_dY + dy);
}
void CType1CharstringToBBoxConverter::OnMoveTo(double dx, double dy) {
    Add(m_dX + dx, m_dY + dy);
}

void CType1CharstringToBBoxConverter::OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3,
                                                double dy3) {
    const double x1 = m_dX + dx1, y1 = m_dY + dy1;
    const double x2 = x1 + dx2, y2 = y1 + dy2;
    // Control points are added too, so the box encloses the curve but can be larger than what is
    // drawn.
    Add(x1, y1);
    Add(x2, y2);
    Add(x2 + dx3, y2 + dy3);
}

int CType1CharstringToBBoxConverter::OnSeac(double, double, double, int, int) {
    BSE_TRACE("D", kFontProgramComponent,
              "Type1 font with empty fontbbox contains composite glyph. Skipping compound glyphs for bbox "
              "generation");
    return 0;
}

// ---- Type 2 outlines ----

namespace {

// Glyph names in byte order; a missing name comes before every name.
bool NameBefore(const char* a, const char* b) {
    // Two missing names compare as equal, as a strict ordering for sort and lower_bound demands,
    // and strcmp is not reached with a null.
    if (a == nullptr || b == nullptr)
        return a == nullptr && b != nullptr;
    return std::strcmp(a, b) < 0;
}

} // namespace

CGlyphNameIndex::CGlyphNameIndex(const PFB::CPFB& font) : m_font(font) {
    // The name array may be shorter than the glyph count, so the smaller of the two bounds the
    // loops.
    const int n = std::min(font.m_nGlyphs, static_cast<int>(font.m_aszGlyphNames.size()));
    int named = 0;
    for (int g = 0; g < n; ++g)
        if (font.m_aszGlyphNames[static_cast<std::size_t>(g)] != nullptr)
            ++named;
    m_aGlyphs.reserve(static_cast<std::size_t>(named));
    for (int g = 0; g < n; ++g)
        if (font.m_aszGlyphNames[static_cast<std::size_t>(g)] != nullptr)
            m_aGlyphs.push_back(g);
    // Equal names are ordered by glyph number. If glyphs 5 and 9 share a name, Find gives 5 and
    // FindAll gives 5, 9. The names are read from m_font at each compare, so changing them later
    // would break the order.
    std::sort(m_aGlyphs.begin(), m_aGlyphs.end(), [this](int a, int b) {
        const char* na = Name(a);
        const char* nb = Name(b);
        return NameBefore(na, nb) || (!NameBefore(nb, na) && a < b);
    });
}

const char* CGlyphNameIndex::Name(int glyph) const {
    return glyph >= 0 && glyph < m_font.m_nGlyphs && static_cast<std::size_t>(glyph) < m_font.m_aszGlyphNames.size()
               ? m_font.m_aszGlyphNames[static_cast<std::size_t>(glyph)]
               : nullptr;
}

int CGlyphNameIndex::Find(const char* name) const {
    const std::span<const int> all = FindAll(name);
    return all.empty() ? -1 : all.front();
}

std::span<const int> CGlyphNameIndex::FindAll(const char* name) const {
    if (name == nullptr)
        return {};
    // A binary search finds the first glyph with the name, then a walk covers the duplicates that
    // follow it.
    const auto first = std::lower_bound(m_aGlyphs.begin(), m_aGlyphs.end(), name,
                                        [this](int g, const char* n) { return NameBefore(Name(g), n); });
    auto last = first;
    while (last != m_aGlyphs.end() && !NameBefore(name, Name(*last)))
        ++last;
    // The span points into m_aGlyphs and is valid only while this index lives.
    return {first, last};
}

std::vector<int> BuildSIDIndex(const CFF::CDictionary& font) {
    std::vector<int> index(65536, -1);
    const int n = std::min(font.GetGlyphCount(), static_cast<int>(font.charset.size()));
    // Going down from the last glyph lets the lowest one win when a SID occurs twice, the same
    // answer as the forward search in FindGlyphBySID.
    for (int g = n - 1; g >= 0; --g)
        index[font.charset[static_cast<std::size_t>(g)]] = g;
    return index;
}

int FindGlyphBySID(const CFF::CDictionary& font, int sid, const std::vector<int>* index) {
    if (index != nullptr) {
        // A SID outside the table and a SID no glyph has both end as glyph 0, as in the search
        // without an index.
        const int g =
            sid >= 0 && sid < static_cast<int>(index->size()) ? (*index)[static_cast<std::size_t>(sid)] : -1;
        return g >= 0 ? g : 0;
    }
    const int n = std::min(font.GetGlyphCount(), static_cast<int>(font.charset.size()));
    for (int g = 0; g < n; ++g)
        if (font.charset[static_cast<std::size_t>(g)] == sid)
            return g;
    return 0;
}

CFontProgram::COutline* CType2CharstringToOutlineConverter::Convert(int g) {
    // The same count, allocate and fill sequence as in the Type 1 converter, with the glyph number
    // handed to Parse in both passes.
    m_pPath.reset();
    m_pCompound.reset();
    m_nPointCount = m_nHintCount = 0;
    m_bCounting = true;
    Parse(g);
    if (m_nPointCount > 0) {
        m_pPath = std::make_unique<CFontProgram::CPath>();
        m_pPath->Allocate(m_nPointCount, m_bHints ? m_nHintCount : 0);
    }
    m_bCounting = false;
    m_pCompound.reset();
    Parse(g);
    if (m_pCompound) {
        m_pPath.reset();
        return m_pCompound.release();
    }
    return m_pPath.release();
}

void CType2CharstringToOutlineConverter::Point(unsigned char flag, double px, double py) {
    if (m_bCounting)
        ++m_nPointCount;
    else if (m_pPath)
        m_pPath->AddPoint(flag, px, py);
}

void CType2CharstringToOutlineConverter::Stem(double position, double width, unsigned char flags) {
    if (!m_bHints)
        return;
    if (m_bCounting) {
        ++m_nHintCount;
        return;
    }
    GhostStem(width, flags, true);
    if (m_pPath)
        m_pPath->AddHint(position, flags, width);
}

void CType2CharstringToOutlineConverter::VStem(double px, double dx) {
    Stem(px, dx, CFontProgram::kHintVertical);
}
void CType2CharstringToOutlineConverter::HStem(double py, double dy) {
    Stem(py, dy, CFontProgram::kHintHorizontal);
}

void CType2CharstringToOutlineConverter::HintMask(const unsigned char* mask, int bytes) {
    if (m_bCounting || !m_bHints || !m_pPath || mask == nullptr)
        return;
    // Bits run from the high end of each byte: stem 0 is 0x80 of the first byte, stem 9 is 0x40 of
    // the second. A mask byte 0xA0 keeps stems 0 and 2 active and turns 1 and 3 to 7 off. A later
    // mask overwrites these flags, so the last one decides; stems past the mask's end keep theirs.
    for (int i = 0; i < m_pPath->m_nHints && i / 8 < bytes; ++i) {
        unsigned char& f = m_pPath->m_aHints[static_cast<std::size_t>(i)].flags;
        if ((mask[i / 8] & (0x80 >> (i % 8))) != 0)
            f = static_cast<unsigned char>(f & ~CFontProgram::kHintInactive);
        else
            f |= CFontProgram::kHintInactive;
    }
}

void CType2CharstringToOutlineConverter::LineTo(double dx, double dy) {
    Point(CFontProgram::kLine, x + dx, y + dy);
}
void CType2CharstringToOutlineConverter::MoveTo(double dx, double dy) {
    Point(CFontProgram::kMove, x + dx, y + dy);
}

void CType2CharstringToOutlineConverter::CurveTo(double dx1, double dy1, double dx2, double dy2, double dx3,
                                                 double dy3) {
    const double x1 = x + dx1, y1 = y + dy1;
    const double x2 = x1 + dx2, y2 = y1 + dy2;
    Point(CFontProgram::kCurve, x1, y1);
    Point(CFontProgram::kCurve, x2, y2);
    Point(CFontProgram::kCurve, x2 + dx3, y2 + dy3);
}

void CType2CharstringToOutlineConverter::ClosePath() {
    if (!m_bCounting && m_pPath && m_pPath->m_nPoints > 0)
        m_pPath->m_aFlags[static_cast<std::size_t>(m_pPath->m_nPoints - 1)] |= CFontProgram::kClose;
}

void CType2CharstringToOutlineConverter::Seac(std::int32_t bchar, std::int32_t achar, double, double adx,
                                              double ady) {
    if (m_bCounting)
        return;
    // The standard encoding turns a character code into a SID. A code outside 0 to 255 becomes SID
    // 0 instead of stopping the glyph, unlike the Type 1 converter, which returns -2.
    const int b = bchar >= 0 && bchar <= 255 ? CFF::kStandardEncoding[bchar] : 0;
    const int a = achar >= 0 && achar <= 255 ? CFF::kStandardEncoding[achar] : 0;
    m_pCompound = std::make_unique<CFontProgram::CCompound>();
    m_pCompound->Add(FindGlyphBySID(*target, b, m_pSIDs), 0, 0);
    m_pCompound->Add(FindGlyphBySID(*target, a, m_pSIDs), adx, ady);
}

} // namespace PDF
