// How far the input's text falls short of the Unicode and accessible levels: the tagging and
// ActualText result and the ToUnicode result the run uses to keep, lower or refuse the level.
#include <memory>
#include <string>

#include "converter/converter.h"
#include "converter/fonts/fontwriter.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/document/document.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

// A result only rises.
void Raise(STextCheckResult& result, int nSeverity, const char16_t* szFormat, const std::u16string& name) {
    // An equal severity is dropped too, so the message keeps the first font that reached its
    // level: two fonts at severity 1 leave the first one's name in it.
    if (nSeverity <= result.severity)
        return;
    result.severity = nSeverity;
    std::u16string text(szFormat);
    // The format is searched as plain text and only its first %s is filled, so a percent sign
    // inside a font name is copied as it stands. A format without %s is used whole.
    const size_t nPos = text.find(u"%s");
    if (nPos != std::u16string::npos)
        text.replace(nPos, 2, name);
    result.message = text;
}

bool IsPrivateUse(unsigned int cp) {
    // The upper two ranges stop at FFFD because the last two code points of a plane are
    // noncharacters, not private use.
    return (cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0xF0000 && cp <= 0xFFFFD) || (cp >= 0x100000 && cp <= 0x10FFFD);
}

// Whether a mapped text lies in a Private Use Area (a text that does not convert is not).
bool IsPrivateUseText(const unsigned short* pUnits, int nUnits) {
    if (nUnits == 1)
        return pUnits[0] >= 0xE000 && pUnits[0] <= 0xF8FF;
    int nPoints = 0;
    // One pass reads one code point, which may take two units; nPoints caps the scan at 32 code
    // points.
    for (int i = 0; i < nUnits && nPoints < 32; ++nPoints) {
        unsigned int u = pUnits[i++];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i >= nUnits || pUnits[i] < 0xDC00 || pUnits[i] > 0xDFFF)
                return false;
            // For example DB80 DC00 gives 0x10000 + (0x380 << 10) + 0 = 0xF0000, the first code
            // point of the second private range.
            u = 0x10000 + ((u - 0xD800) << 10) + (pUnits[i++] - 0xDC00);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
        if (IsPrivateUse(u))
            return true;
    }
    return false;
}

bool IsNamedGlyph(const char* szName) {
    // Accepts null, so a lookup that found no name can be passed in directly.
    return szName != nullptr && *szName != 0 && std::string(szName) != ".notdef";
}

} // namespace

namespace {

int StatedNoTextUnitOf(const CToUnicode& mapping, int nCode) {
    // The mapping is asked with an unsigned short; without this test a larger code would wrap
    // round to another one.
    if (nCode < 0 || nCode > 0xFFFF)
        return -1;
    unsigned short units[2];
    const int n = mapping.GetStatedUnicode(static_cast<unsigned short>(nCode), units, 2);
    // Zero can itself be a stated unit, so "none" is -1 and callers have to test for >= 0, not for
    // non-zero.
    return n == 1 && CToUnicode::IsNoTextUnit(units[0]) ? units[0] : -1;
}

} // namespace

int StatedNoTextUnit(const IToUnicode* pMapping, int nCode) {
    // The cast gives null for a null mapping and for any other implementation of the interface,
    // and both count as stating nothing.
    const auto* pOwn = dynamic_cast<const CToUnicode*>(pMapping);
    return pOwn != nullptr ? StatedNoTextUnitOf(*pOwn, nCode) : -1;
}

bool HasStatedNoText(const IToUnicode* pMapping, const CCodeSet* pUsed, int nCount) {
    const auto* pOwn = dynamic_cast<const CToUnicode*>(pMapping);
    if (pOwn == nullptr)
        return false;
    // A null pUsed means that every code below nCount is looked at.
    for (int c = 0; c < nCount && c <= 0xFFFF; ++c)
        if ((pUsed == nullptr || pUsed->Test(c)) && StatedNoTextUnitOf(*pOwn, c) >= 0)
            return true;
    return false;
}

unsigned short ValidNoTextStandIn(unsigned short nUnit) {
    if (nUnit == 0)
        return 0x20;
    if (nUnit == 0xFEFF)
        return 0x2060;
    // A unit that does stand for text comes back unchanged, so the function can be applied to any
    // unit.
    return CToUnicode::IsNoTextUnit(nUnit) ? 0xFFFD : nUnit;
}

// The answer is kept in the caller's cache, which belongs to one font: reused for another font it
// would return the first one's answer. The owned program is asked first, then an installed font,
// then the flag held by the font reference or the font.
bool CConverter::IsSymbolicProgram(SSymbolicCache& cache, CFont* pFont) {
    if (cache.computed)
        return cache.value;
    CFontRef* pRef = FindFontRef(pFont);
    bool bValue;
    if (pRef != nullptr && pRef->m_pDescRef != nullptr && pRef->m_pDescRef->m_pOwnedProgram != nullptr) {
        bValue = (pRef->m_pDescRef->m_pOwnedProgram->GetFlags() & 4) != 0;
    } else {
        // The installed font of the same name, when there is one.
        CInstalledFontCollection* pCollection = GetInstalledFonts();
        unsigned int nFlags = 0;
        CInstalledFont* pInstalled =
            pCollection != nullptr ? pCollection->GetNearestFont(pFont, nullptr, nFlags, nullptr) : nullptr;
        // A match that comes back with nFlags set is not loaded, and the stored flag decides
        // instead.
        std::unique_ptr<CFontProgram> pProgram(pInstalled != nullptr && nFlags == 0 ? LoadInstalledProgram(pInstalled)
                                                                                     : nullptr);
        if (pProgram)
            bValue = (pProgram->GetFlags() & 4) != 0;
        else
            bValue = pRef != nullptr ? pRef->m_bSymbolic != 0 : pFont->IsSymbolic();
    }
    cache.computed = true;
    cache.value = bValue;
    return bValue;
}

void CConverter::CheckTextMappings(int nTaggingFlags, STextCheckResult& tagging, STextCheckResult& unicode) {
    tagging = STextCheckResult();
    unicode = STextCheckResult();
    // These verdicts are already at severity 2, so the private use test further down is skipped
    // for them and their message stays.
    if (!(nTaggingFlags & 4)) {
        tagging.severity = 2;
        tagging.message = u"Input file contains no tagging information.";
    } else if (nTaggingFlags & 3) {
        tagging.severity = 2;
        tagging.message = u"Input file does not conform to Tagged PDF conventions.";
    }
    CDocument* pInput = GetInput();
    if (pInput == nullptr)
        return;
    std::vector<CFont*> fonts;
    // The fonts are gathered first, so programs and font objects are released outside the walk
    // over the cache. CID fonts are left out.
    pInput->ForEachCachedFont([&fonts](CFont* p) {
        if (p != nullptr && !p->IsCIDFont())
            fonts.push_back(p);
    });
    const bool bPart1 = m_compliance.GetPart() == 1;
    for (CFont* pFont : fonts) {
        // Nothing holds a program of the font before: a release point; the objects read for
        // the font go after it.
        pInput->ReleaseFontPrograms();
        SFontObjectsUnload unload{pFont};
        const CCodeSet& used = pFont->GetUsedCodes();
        const int nCount = pFont->GetCodeCount();
        const bool bComposite = pFont->IsComposite();
        CEncoding* pEncoding = pFont->GetEncoding();
        const uint32_t nFlags = pFont->m_nProblems;
        const CCodeSet* pShown = m_usedCodes.Find(pFont);
        // The program, its glyph map and glyph count, read only where a test needs them.
        CFontProgram* pProgram = nullptr;
        const unsigned short* pMap = nullptr;
        int nGlyphs = 0;
        bool bProgramKnown = false;
        // Loads on the first call and remembers a null result as well. It also fills pMap and
        // nGlyphs, so glyphOf and hasOutline may only be used after program() has returned a
        // program.
        auto program = [&]() {
            if (!bProgramKnown) {
                bProgramKnown = true;
                pProgram = pFont->GetFontDescriptor() != nullptr ? pFont->GetFontProgram() : nullptr;
                pMap = pFont->GetGlyphMap();
                nGlyphs = pProgram != nullptr ? pProgram->GetGlyphCount() : 0;
            }
            return pProgram;
        };
        auto glyphOf = [&](int c) {
            const int g = pMap != nullptr ? pMap[c] : c;
            // A glyph number past the program's count becomes -1, which hasOutline refuses before
            // it touches the program.
            return g >= nGlyphs ? -1 : g;
        };
        auto hasOutline = [&](int g) { return g >= 0 && pProgram->HasGlyph(g) && pProgram->GetOutline(g, false) != nullptr; };
        auto glyphName = [&](int c) { return pEncoding != nullptr && c < 256 ? pEncoding->GetGlyphName(c) : nullptr; };
        // Code 0 is checked only for part 1, for a simple font that names a glyph for it, or for a
        // font with the problem flag below whose glyph for code 0 has an outline.
        int nFirst = 1;
        if (bPart1 || (!bComposite && IsNamedGlyph(glyphName(0))))
            nFirst = 0;
        else if ((nFlags & 0x40000000u) && program() != nullptr) {
            const int g = pMap != nullptr ? (pMap[0] < nGlyphs ? pMap[0] : 0) : 0;
            nFirst = hasOutline(g) ? 0 : 1;
        }
        CFontRef* pRef = GetFontRef(pFont);
        const IToUnicode* pMapping = GetUnicodeMapping(pRef, pFont);
        const IToUnicode* pOwnMapping = GetToUnicode(pRef, pFont);
        const std::u16string name = GetFontName(pFont);
        SSymbolicCache cache;
        for (int c = nFirst; c < nCount && c <= 0xFFFF; ++c) {
            if (!used.Test(c))
                continue;
            unsigned short units[32];
            int n = 0;
            // A value of the font's own ToUnicode that stands for no character is written as the
            // valid value readers take alike; no guess replaces it.
            if (const int nStated = StatedNoTextUnit(pOwnMapping, c); nStated >= 0) {
                units[0] = ValidNoTextStandIn(static_cast<unsigned short>(nStated));
                n = 1;
            } else if (pMapping != nullptr) {
                n = pMapping->GetUnicode(static_cast<unsigned short>(c), units, 32);
            }
            const bool bUsable = n > 1 || (n == 1 && !CToUnicode::IsNoTextUnit(units[0]));
            if (!bUsable) {
                // Severity 1 is for codes where a missing text is tolerated: a symbolic program, a
                // simple font's code without a glyph name, code 0 of a composite font, or a glyph
                // that is missing, is glyph 0 or has no outline. Any other code gets 2. The
                // program is read last, only if the cheaper tests did not decide.
                int nSeverity;
                if (IsSymbolicProgram(cache, pFont))
                    nSeverity = 1;
                else if (!bComposite && !IsNamedGlyph(glyphName(c)))
                    nSeverity = 1;
                else if (bComposite && c == 0)
                    nSeverity = 1;
                else if (program() != nullptr && (glyphOf(c) <= 0 || !hasOutline(glyphOf(c))))
                    nSeverity = 1;
                else
                    nSeverity = 2;
                Raise(unicode, nSeverity, u"Incomplete ToUnicode information for font %s.", name);
                // Nothing can rise above 2, so the whole check ends here; later codes and fonts
                // are not visited, and tagging keeps what it has so far.
                if (nSeverity == 2)
                    return;
                // The code gets a private use value, so the tagging test below sees it as such
                // text. Composite: code 6400 gives 0xE000 + 1 = 0xE001, and the remainder keeps
                // the value at or below 0xF8FE. Simple: code 65 gives 0xF041.
                units[0] = static_cast<unsigned short>(bComposite ? 0xE000 + c % 6399 : 0xF000 + c);
                n = 1;
            }
            // False only when a shown set exists, is no larger than the font's code count, covers
            // this code and does not contain it.
            const bool bOutside = pShown == nullptr || pShown->GetCount() > nCount ||
                                  c >= pShown->GetCount() || pShown->Test(c);
            // Once tagging is at 2 the test is skipped, but the loop goes on because the Unicode
            // result may still rise.
            if (tagging.severity < 2 && bOutside && IsPrivateUseText(units, n)) {
                int nSeverity;
                if (pFont->IsType3())
                    nSeverity = 2;
                else if ((nFlags & 0x20000000u) == 0 && IsSymbolicProgram(cache, pFont))
                    nSeverity = 1;
                else if (bComposite)
                    nSeverity = c != 0 ? 2 : 1;
                else
                    nSeverity = IsNamedGlyph(glyphName(c)) ? 2 : 1;
                Raise(tagging, nSeverity, u"Missing ActualText entries for text using Unicode PUA of font %s.", name);
            }
        }
    }
}

} // namespace PDF
