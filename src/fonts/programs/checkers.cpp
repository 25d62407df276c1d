// The charstring checkers: seac components for subsetting, and whether a Type 2
// glyph draws.
#include <algorithm>
#include <cstring>

#include "fonts/cff/tables.h"
#include "fonts/programs/charstrings.h"
#include "fonts/type1/pfb.h"

namespace PDF {

// Runs charstrings through the parsers only for what their callbacks report, building no outline.
// The seac checkers turn the two character codes of a composite into glyph indices and set those
// bytes in the caller's usage buffer, so one buffer can gather marks over many glyphs. The
// emptiness check ends its parse with an exception at the first segment that leaves the current
// point, and the subroutine check flags the numbers it is called with.
int CType1SeacChecker::Check(const unsigned char* data, std::int64_t length) {
    ResetState();
    return Parse(data, length);
}

void CType1SeacChecker::Mark(const char* name) {
    if (name == nullptr || *name == 0 || m_pUsage == nullptr)
        return;
    // Both paths mark every glyph that carries the name, duplicates included; the index only saves
    // the scan over the whole font.
    if (m_pNames != nullptr) {
        for (const int g : m_pNames->FindAll(name))
            m_pUsage[g] = 1;
        return;
    }
    for (int g = 0; g < m_pFont->m_nGlyphs; ++g) {
        const char* n = m_pFont->m_aszGlyphNames[static_cast<std::size_t>(g)];
        if (n != nullptr && std::strcmp(n, name) == 0)
            m_pUsage[g] = 1;
    }
}

int CType1SeacChecker::OnSeac(double, double, double, int bchar, int achar) {
    if (bchar < 0 || bchar > 255 || achar < 0 || achar > 255)
        return -2;
    Mark(FontProgramDetail::StandardName(bchar));
    Mark(FontProgramDetail::StandardName(achar));
    return 0;
}

void CType2SeacChecker::Seac(std::int32_t bchar, std::int32_t achar, double, double, double) {
    const std::int32_t codes[2] = {bchar, achar};
    // The smaller count bounds both the charset reads and the writes to the usage buffer.
    const int n = std::min(target->GetGlyphCount(), static_cast<int>(target->charset.size()));
    for (const std::int32_t code : codes) {
        // Code 65 (A) gives SID 34; a code outside 0 to 255 or without a glyph gives 0 and marks
        // nothing.
        const int sid = code >= 0 && code <= 255 ? CFF::kStandardEncoding[code] : 0;
        if (sid == 0 || m_pUsage == nullptr)
            continue;
        if (m_pSIDs != nullptr) {
            const int g = (*m_pSIDs)[static_cast<std::size_t>(sid)];
            if (g >= 0 && g < n)
                m_pUsage[g] = 1;
            continue;
        }
        for (int g = 0; g < n; ++g)
            if (target->charset[static_cast<std::size_t>(g)] == sid) {
                m_pUsage[g] = 1;
                break;
            }
    }
}

bool CType2CharstringChecker::IsEmpty(int glyph) {
    m_bResult = true;
    m_dX = m_dY = 0;
    try {
        Parse(glyph);
    } catch (bool draws) {
        m_bResult = draws;
        return false;
    }
    return m_bResult;
}

void CType2CharstringChecker::MoveTo(double dx, double dy) {
    m_dX = dx;
    m_dY = dy;
}

void CType2CharstringChecker::LineTo(double dx, double dy) {
    if (dx != m_dX || dy != m_dY)
        throw false;
}

void CType2CharstringChecker::CurveTo(double dx1, double dy1, double dx2, double dy2, double dx3,
                                      double dy3) {
    if (dx1 != m_dX || dy1 != m_dY || dx2 != m_dX || dy2 != m_dY || dx3 != m_dX || dy3 != m_dY)
        throw false;
}

void CType2GSubrChecker::CallGSubr(int number) {
    if (m_pUsed != nullptr && number >= 0 && number < m_nCount)
        m_pUsed[number] = 1;
}

} // namespace PDF
