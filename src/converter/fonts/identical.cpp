// Installed fonts that are the same as embedded programs: glyph comparison and the step that
// replaces an embedded program by the installed one when every shown glyph is equal.
#include <cstring>

#include "base/messagecodes.h"
#include "base/trace.h"
#include "converter/converter.h"
#include "converter/fonts/fontref.h"
#include "fonts/installed/fontcollection.h"
#include "fonts/installed/installedfont.h"
#include "fonts/programs/fontprogram.h"
#include "text/encodings/encoding.h"
#include "text/encodings/standard14.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

// Compound glyphs nest at most this deep in a comparison; a glyph that contains itself ends.
constexpr int kMaxGlyphCompareDepth = 16;

// Walks both outlines in parallel and recurses through compound components, so two glyphs match
// only when the whole tree beneath them matches. Two absent outlines count as equal; an absent one
// against a present one does not.
bool IsSameGlyphAt(CFontProgram* pA, int a, CFontProgram* pB, int b, int nDepth) {
    // Depths 0 to 16 are compared and depth 17 gives false, so a glyph that contains itself is
    // reported as different, even against itself.
    if (nDepth > kMaxGlyphCompareDepth)
        return false;
    const CFontProgram::COutline* pOutA = pA->GetOutline(a, false);
    const CFontProgram::COutline* pOutB = pB->GetOutline(b, false);
    if (pOutA == nullptr || pOutB == nullptr)
        return pOutA == nullptr && pOutB == nullptr;
    if (pOutA->m_nKind != pOutB->m_nKind)
        return false;
    if (pOutA->m_nKind == 0) {
        const auto* pPathA = static_cast<const CFontProgram::CPath*>(pOutA);
        const auto* pPathB = static_cast<const CFontProgram::CPath*>(pOutB);
        const int n = pPathA->m_nPoints;
        // The point count is stored apart from the arrays, so it is checked against all four sizes
        // before memcmp reads that many elements.
        if (n != pPathB->m_nPoints || n < 0 || static_cast<size_t>(n) > pPathA->m_aPoints.size() ||
            static_cast<size_t>(n) > pPathB->m_aPoints.size() || static_cast<size_t>(n) > pPathA->m_aFlags.size() ||
            static_cast<size_t>(n) > pPathB->m_aFlags.size())
            return false;
        // The comparison is byte for byte with no tolerance: one coordinate a unit off makes the
        // glyphs differ. Zero points skips memcmp, as data() of an empty vector may be null.
        return (n == 0 || std::memcmp(pPathA->m_aPoints.data(), pPathB->m_aPoints.data(),
                                      static_cast<size_t>(n) * sizeof(CFontProgram::SPoint)) == 0) &&
               (n == 0 || std::memcmp(pPathA->m_aFlags.data(), pPathB->m_aFlags.data(), static_cast<size_t>(n)) == 0);
    }
    if (pOutA->m_nKind == 1) {
        const auto* pCompA = static_cast<const CFontProgram::CCompound*>(pOutA);
        const auto* pCompB = static_cast<const CFontProgram::CCompound*>(pOutB);
        if (pCompA->GetCount() != pCompB->GetCount())
            return false;
        // Components must come in the same order with equal matrices. Their glyph numbers may
        // differ between the programs, since only the outlines they lead to are compared.
        for (int i = 0; i < pCompA->GetCount(); ++i) {
            const auto& ca = pCompA->m_aComponents[static_cast<size_t>(i)];
            const auto& cb = pCompB->m_aComponents[static_cast<size_t>(i)];
            for (int k = 0; k < 6; ++k)
                if (!(ca.m[k] == cb.m[k]))
                    return false;
            if (!IsSameGlyphAt(pA, ca.glyph, pB, cb.glyph, nDepth + 1))
                return false;
        }
        return true;
    }
    // An outline of any other kind is never equal, which keeps the embedded program in place.
    return false;
}

} // namespace

bool IsSameGlyph(CFontProgram* pA, int a, CFontProgram* pB, int b) {
    return IsSameGlyphAt(pA, a, pB, b, 0);
}

// Works in two stages: up to the glyph loop it only looks for a reason to give up, and the changes
// to the font's problem bits and its CFontRef come after the last return. A program loaded on the
// way stays registered even when the comparison then fails.
void CConverter::ReplaceByIdenticalInstalledFont(CFont* pFont) {
    const bool bSimple = !pFont->IsComposite();
    bool bSymbolic = pFont->IsSymbolic();
    if (bSimple && bSymbolic)
        return;
    const std::u16string lookup = GetFontLookupName(GetFontName(pFont));
    const int nStandard = FindStandardFontAlias(reinterpret_cast<const unsigned short*>(lookup.c_str()));
    if (bSimple && nStandard >= 0) {
        const char* szBuiltIn = g_standardFonts[nStandard].m_szEncoding;
        if (szBuiltIn != nullptr && std::strcmp(szBuiltIn, "StandardEncoding") != 0)
            return;
    }
    CInstalledFontCollection* pCollection = GetInstalledFonts();
    if (pCollection == nullptr)
        return;
    unsigned int nFlags = 0;
    CInstalledFont* pInstalled = pCollection->GetNearestFont(pFont, nullptr, nFlags, nullptr);
    if (pInstalled == nullptr || nFlags != 0)
        return;
    const std::u16string installedName = GetInstalledFontName(pInstalled);
    CFontProgram* pOld = pFont->GetFontProgram();
    CFontDescRef* pDescRef = nullptr;
    // Fonts that resolve to the same installed name share one entry, so the program is loaded and
    // converted once.
    auto it = m_fontDescRefByInstalledName.find(installedName);
    if (it != m_fontDescRefByInstalledName.end()) {
        pDescRef = it->second;
    } else {
        std::unique_ptr<CFontProgram> pProgram(LoadInstalledProgram(pInstalled));
        if (!pProgram)
            return;
        pProgram->Normalize();
        // When a CFF program is extracted, it takes the place of the loaded one, which reset
        // destroys; otherwise the normalized program is kept.
        if (CFontProgram* pCFF = ExtractCFF(pProgram.get(), pFont, pFont->GetCodeCount(), nullptr))
            pProgram.reset(pCFF);
        auto pNew = std::make_unique<CFontDescRef>();
        pNew->m_pOwnedProgram = pProgram.release();
        pNew->m_pProgram = pNew->m_pOwnedProgram;
        pNew->m_bProgramChanged = 1;
        pNew->m_bOwnDesign = pOld == nullptr ? 1 : 0;
        pNew->m_bStandardFont = (nStandard >= 0 && bSimple && (pFont->m_nProblems & 0x8)) ? 1 : 0;
        pNew->m_bHadProgram = pOld != nullptr ? 1 : 0;
        pDescRef = pNew.get();
        // The list owns the entry; the maps and font references hold plain pointers to it.
        m_fontDescRefs.push_back(std::move(pNew));
        m_fontDescRefByInstalledName[installedName] = pDescRef;
    }
    CFontProgram* pProgram = pDescRef->m_pProgram;
    const int n = std::max(pFont->GetCodeCount(), 0);
    BSE::CCompactVector<unsigned short> map;
    if (pOld != nullptr) {
        const unsigned short* pOldMap = pFont->GetGlyphMap();
        const unsigned short* pNewMap = nullptr;
        std::vector<const char*> names;
        // Here both programs are read through the old map, so the same glyph number must have the
        // same outline in both: a code mapped to glyph 40 compares glyph 40 with glyph 40.
        if (!bSimple && pFont->GetFontType() == 2) {
            pNewMap = pOldMap;
        } else {
            if (bSimple)
                names = GetGlyphNameTable(pFont->GetEncoding(), n);
            const std::vector<unsigned short> texts = GlyphLookupTexts(nullptr, pFont, names);
            pNewMap = pProgram->GetCodeToGlyphMap(n, bSymbolic, names.empty() ? nullptr : names.data(),
                                                  texts.empty() ? nullptr : texts.data());
        }
        const int nOldGlyphs = pOld->GetGlyphCount();
        const int nNewGlyphs = pProgram->GetGlyphCount();
        // No record, or an empty one: every code counts as shown.
        const CCodeSet* pUsed = m_usedCodes.FindRecorded(pFont);
        // 0xFFFF marks a code that has been given no glyph in the new program.
        map.assign(static_cast<size_t>(n), 0xFFFF);
        for (int c = 0; c < n; ++c) {
            const int oldGlyph = pOldMap != nullptr ? pOldMap[c] : c;
            const int newGlyph = pNewMap != nullptr ? pNewMap[c] : c;
            const bool bShown = pUsed == nullptr || pUsed->Test(c);
            // A code that is not shown cannot block the replacement; it is mapped without
            // comparison if its new glyph exists.
            if (!bShown) {
                if (newGlyph < nNewGlyphs)
                    map[static_cast<size_t>(c)] = static_cast<unsigned short>(newGlyph);
                continue;
            }
            // With 100 old glyphs, a shown code mapped to glyph 120 has nothing to compare: it
            // keeps 0xFFFF and the loop goes on.
            if (oldGlyph >= nOldGlyphs)
                continue;
            // A single shown code whose new glyph is out of range or drawn differently abandons
            // the whole replacement.
            if (newGlyph >= nNewGlyphs || !IsSameGlyph(pOld, oldGlyph, pProgram, newGlyph))
                return;
            map[static_cast<size_t>(c)] = static_cast<unsigned short>(newGlyph);
        }
    }
    CFontRef* pRef = GetFontRef(pFont);
    pRef->m_pDescRef = pDescRef;
    pRef->m_bSymbolic = bSymbolic ? 1 : 0;
    pRef->m_bReplaced = 1;
    // Must stay after the entry is built, because m_bStandardFont there depends on whether bit 0x8
    // was already set.
    pFont->m_nProblems |= 0x89;
    if (bSimple && pProgram->GetOutlineFormat() == 2)
        pFont->m_nProblems |= 0x2;
    if (CFontDescriptor* pDescriptor = pFont->GetFontDescriptor())
        m_fontDescRefByDescriptor[pDescriptor->GetIdentity()] = pDescRef;
    if (pOld == nullptr) {
        // The program's count can only lower the reference's: 200 against 256 gives 200, while 300
        // or 0 leaves 256.
        const int nProgramCodes = pProgram->GetCodeCount(bSimple);
        if (nProgramCodes > 0 && nProgramCodes < pRef->m_nCodeCount)
            pRef->m_nCodeCount = nProgramCodes;
    } else {
        // The count equals the size of the map handed over, so each code below it has an entry.
        pRef->m_nCodeCount = n;
        SetOwnedMap(pRef, std::move(map));
    }
    // A font without an encoding of its own is read through the new program's built-in one: it
    // is re-encoded where that one would misread it, as for a stand-in.
    if (IsMisreadThroughBuiltInEncoding(pFont, pRef, pProgram))
        pFont->m_nProblems |= 0x2;
    ReportEvent(0x20, 0x6000000, MSG::kEmbedFont, "font", installedName);
}

} // namespace PDF
