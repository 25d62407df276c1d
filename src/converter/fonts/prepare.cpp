// The font preparation pass of the conversion: before the copy every font of the input is
// examined, and what the output must carry for it is recorded in its font reference.
#include <algorithm>
#include <cstring>

#include "base/error.h"
#include "base/trace.h"
#include "converter/converter.h"
#include "converter/fonts/fontref.h"
#include "converter/reporting.h"
#include "fonts/installed/fontcollection.h"
#include "fonts/installed/installedfont.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/objects/library.h"
#include "text/cmaps/tounicode.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

constexpr const char* kPrepareComponent = "CNV";
constexpr uint32_t kMissingFontCode = 0x83410543;
constexpr uint32_t kCorruptFontsCode = 0x0643020A;

bool IsStandardAlias(const std::u16string& lookupName) {
    return FindStandardFontAlias(reinterpret_cast<const unsigned short*>(lookupName.c_str())) >= 0;
}

BSE::IError* MissingFontError(const std::u16string& name) {
    auto* pError = new BSE::CError(kMissingFontCode);
    pError->Add("font", Ucs(name));
    return pError;
}

// Whether the program maps the Unicode value (its Unicode-to-glyph ranges, sorted once).
bool IsCoveredUnicode(const CToUnicode::CRangeList& ranges, std::vector<SCodeRange>& sorted, unsigned int unit) {
    if (sorted.empty() && ranges.GetCount() > 0) {
        sorted.assign(ranges.GetData(), ranges.GetData() + ranges.GetCount());
        std::sort(sorted.begin(), sorted.end(),
                  [](const SCodeRange& a, const SCodeRange& b) { return a.m_nFirst < b.m_nFirst; });
    }
    return MapCodeByRanges(sorted.data(), static_cast<int>(sorted.size()), unit) != 0xFFFFFFFF;
}

} // namespace

std::u16string GetInstalledFontName(const CInstalledFont* pInstalled) {
    const auto& name = pInstalled->m_mainName;
    const unsigned short* p = name.GetData();
    return p == nullptr ? std::u16string() : std::u16string(reinterpret_cast<const char16_t*>(p), name.GetLength());
}

CFontRef* CConverter::GetFontRef(CFont* pFont) {
    auto it = m_fontRefByFont.find(pFont);
    if (it != m_fontRefByFont.end())
        return it->second;
    m_fontRefs.push_back(MakeFontRef(pFont));
    CFontRef* pRef = m_fontRefs.back().get();
    m_fontRefByFont.emplace(pFont, pRef);
    return pRef;
}

CFontRef* CConverter::FindFontRef(CFont* pFont) const {
    auto it = m_fontRefByFont.find(pFont);
    return it == m_fontRefByFont.end() ? nullptr : it->second;
}

void CConverter::ClearFontPreparation() {
    m_fontDescRefByDescriptor.clear();
    m_fontDescRefByInstalledName.clear();
    m_fontDescRefs.clear();
    m_fontRefByFont.clear();
    m_fontRefs.clear();
    m_fontInstances.clear();
    m_fontCollection.reset();
}

CInstalledFontCollection* CConverter::GetInstalledFonts() {
    if (m_fontDirectories.empty())
        return CLibrary::GetInstance()->GetInstalledFontCollection();
    if (!m_fontCollection) {
        m_fontCollection = std::make_unique<CInstalledFontCollection>(false);
        for (const std::string& dir : m_fontDirectories)
            m_fontCollection->AddDirectory(dir.c_str());
    }
    return m_fontCollection.get();
}

CInstalledFont* CConverter::FindInstalledFont(CFont* pFont, unsigned int& nFlags) {
    nFlags = 0;
    CInstalledFontCollection* pCollection = GetInstalledFonts();
    if (pCollection == nullptr)
        return nullptr;
    const unsigned char* pUsed = nullptr;
    int nUsed = 0;
    auto it = m_usedCodes.find(pFont);
    if (it != m_usedCodes.end()) {
        pUsed = it->second.m_shown.data();
        nUsed = static_cast<int>(it->second.m_shown.size());
    }
    return pCollection->GetNearestFont(pFont, &m_fontInstances, nFlags, pUsed, nUsed);
}

CFontProgram* CConverter::LoadInstalledProgram(CInstalledFont* pInstalled) {
    return pInstalled->CreateProgram();
}

bool CConverter::IsCodeShown(CFont* pFont, CFontRef* pRef, int nCode) const {
    auto it = m_usedCodes.find(pFont);
    if (it != m_usedCodes.end())
        return it->second.IsShown(nCode);
    return pRef->IsUsed(nCode);
}

void CConverter::PrepareFonts() {
    CDocument* pInput = GetInput();
    if (pInput == nullptr)
        return;
    std::vector<CFont*> fonts;
    pInput->ForEachCachedFont([&fonts](CFont* p) {
        if (p != nullptr && !p->IsCIDFont())
            fonts.push_back(p);
    });
    if (!m_keepEmbeddedFontPrograms)
        for (CFont* pFont : fonts)
            if (!pFont->IsType3())
                ReplaceByIdenticalInstalledFont(pFont);
    for (CFont* pFont : fonts)
        CheckConvertibleFont(pFont);
    for (CFont* pFont : fonts)
        CheckFontEncoding(pFont);
    for (CFont* pFont : fonts)
        if (!pFont->IsType3())
            ChooseFontProgram(pFont);
}

void CConverter::DropFontText(CFont* pFont) {
    CFontRef* pRef = GetFontRef(pFont);
    pRef->m_bTextDropped = 1;
    pFont->m_nProblems = 0;
    // The text disappears from the output: the mask must see it.
    ReportEvent(1, 0x1000004, 0x06430209, "font", GetFontName(pFont));
}

void CConverter::CheckConvertibleFont(CFont* pFont) {
    CObject* pDict = pFont->GetDictionary();
    if (pDict == nullptr)
        return;
    if (!pFont->IsComposite()) {
        CObjectPtr pFirst = (*pDict)["FirstChar"];
        CObjectPtr pWidths = (*pDict)["Widths"];
        const bool bMetrics = pFirst && pFirst->IsInteger() && pWidths && pWidths->IsArray();
        if (!bMetrics && !IsStandardAlias(GetFontLookupName(GetFontName(pFont)))) {
            DropFontText(pFont);
            return;
        }
    }
    if ((pFont->m_nProblems & 0x100) == 0)
        return;
    CFontProgram* pProgram = pFont->GetFontProgram();
    if (pProgram == nullptr) {
        ReportEvent(2, 0x2000001, 0x06430304, "font", GetFontName(pFont));
        return;
    }
    // A damaged program keeps the font only when some shown code still means or draws something.
    const int nType = pFont->GetFontType();
    if (nType != 2 && nType != 3)
        return;
    CFontRef* pRef = GetFontRef(pFont);
    const IToUnicode* pMap = pFont->GetToUnicode();
    const int nGlyphs = pProgram->GetGlyphCount();
    for (int c = 0; c < pRef->m_nCodeCount; ++c) {
        if (!IsCodeShown(pFont, pRef, c))
            continue;
        unsigned short units[2];
        const int n = pMap != nullptr ? pMap->GetUnicode(static_cast<unsigned short>(c), units, 2) : 0;
        if (n == 1 && IsRealUnicode(units[0], c))
            return;
        unsigned int glyph = pRef->GetGlyph(c);
        if (glyph == 0xFFFF)
            glyph = 0;
        if (static_cast<int>(glyph) < nGlyphs && pProgram->HasGlyph(static_cast<int>(glyph)))
            return;
    }
    DropFontText(pFont);
}

void CConverter::CheckFontEncoding(CFont* pFont) {
    CFontRef* pRef = FindFontRef(pFont);
    if (pRef != nullptr && pRef->m_bTextDropped)
        return;
    if (pFont->IsType3())
        return;
    if (pFont->GetEncoding() == nullptr || pFont->GetToUnicode() == nullptr) {
        BSE_TRACE("E", kPrepareComponent, "File contains corrupt fonts with missing encodings.");
        throw new BSE::CError(kCorruptFontsCode);
    }
}

void CConverter::ChooseFontProgram(CFont* pFont) {
    CFontRef* pExisting = FindFontRef(pFont);
    if (pExisting != nullptr && pExisting->m_bTextDropped)
        return;
    const bool bMustEmbed = (pFont->m_nProblems & 0x8) != 0;
    CFontProgram* pOwnProgram = pFont->GetFontProgram();
    const bool bEmbedAll = m_embedAllFonts && pOwnProgram == nullptr && (pFont->m_nProblems & 0x80000000u);
    if ((pFont->m_nProblems & 0xFFFF) == 0 && !bEmbedAll)
        return;
    CFontRef* pRef = GetFontRef(pFont);
    CFontDescriptor* pDescriptor = pFont->GetFontDescriptor();
    if (pDescriptor != nullptr) {
        auto it = m_fontDescRefByDescriptor.find(pDescriptor);
        if (it != m_fontDescRefByDescriptor.end() && !it->second->m_bMultipleMasterInstance) {
            pRef->m_pDescRef = it->second;
            it->second->m_bShared = 1;
            return;
        }
    }
    const std::u16string name = GetFontName(pFont);
    const std::u16string lookupName = GetFontLookupName(name);
    if (name.empty()) {
        BSE_TRACE("E", kPrepareComponent, "Unable to convert font that has no name.");
        throw MissingFontError(std::u16string());
    }
    auto pDescRef = std::make_unique<CFontDescRef>();
    pDescRef->m_bStandardFont = (!pFont->IsComposite() && IsStandardAlias(lookupName)) ? 1 : 0;
    pDescRef->m_bHadProgram = pOwnProgram != nullptr ? 1 : 0;
    pDescRef->m_pProgram = pOwnProgram;
    if (bMustEmbed || bEmbedAll) {
        if (!SearchInstalledProgram(pFont, pRef, *pDescRef, name, lookupName, bMustEmbed))
            return;
    }
    CFontDescRef* pNew = pDescRef.get();
    m_fontDescRefs.push_back(std::move(pDescRef));
    if (pDescriptor != nullptr)
        m_fontDescRefByDescriptor[pDescriptor] = pNew;
    pRef->m_pDescRef = pNew;
}

bool CConverter::SearchInstalledProgram(CFont* pFont, CFontRef* pRef, CFontDescRef& descRef,
                                        const std::u16string& name, const std::u16string& lookupName,
                                        bool bMustEmbed) {
    BSE_TRACE("D", kPrepareComponent, "Search font %s for embedding.", InstalledFontText(Ucs(name)).c_str());
    unsigned int nFlags = 0;
    CInstalledFont* pInstalled = FindInstalledFont(pFont, nFlags);
    const IToUnicode* pOwnMap = pFont->GetToUnicode();
    if (pInstalled != nullptr && (nFlags & 0xD) == 1 && (pOwnMap == nullptr || !pOwnMap->HasMappings()))
        pInstalled = nullptr;
    if (pInstalled == nullptr) {
        if (!bMustEmbed)
            return false;
        BSE_TRACE("E", kPrepareComponent, "No installed font found for font %s.", InstalledFontText(Ucs(name)).c_str());
        throw MissingFontError(lookupName);
    }
    const std::u16string installedName = GetInstalledFontName(pInstalled);
    const bool bInstance = (nFlags & 2) != 0;
    // One program per installed font name (instances are made for one font each).
    CFontProgram* pProgram = nullptr;
    if (!bInstance && (nFlags & 0xC) == 0) {
        auto it = m_fontDescRefByInstalledName.find(installedName);
        if (it != m_fontDescRefByInstalledName.end())
            return ShareInstalledProgram(pFont, pRef, descRef, it->second, nFlags, name, lookupName, installedName);
    }
    pProgram = LoadInstalledProgram(pInstalled);
    if (pProgram == nullptr) {
        BSE_TRACE("E", kPrepareComponent, "Unable to read font file of font %s.", InstalledFontText(Ucs(name)).c_str());
        throw MissingFontError(lookupName);
    }
    std::unique_ptr<CFontProgram> pHeld(pProgram);
    if (bInstance) {
        ReportEvent(0x40, 0x7000001, 0x06430801, "font", lookupName);
        descRef.m_bMultipleMasterInstance = 1;
        descRef.m_bOwnDesign = 1;
    } else if ((nFlags & 1) == 0) {
        ReportEvent(0x20, 0x6000000, 0x06430700, "font", installedName);
        descRef.m_bOwnDesign = 1;
    } else {
        descRef.m_bOwnDesign = 0;
        descRef.m_bSimulateBold = (nFlags & 4) ? 1 : 0;
        if ((nFlags & 0xC) == 0)
            CheckSubstituteCoverage(pFont, pRef, pProgram, name);
        pFont->m_nProblems |= 0x81;
        ReportEvent(0x40, 0x7000000, 0x06430800, "font", lookupName, "subst", installedName);
        if (nFlags & 8)
            ReportEvent(1, 0x1000003, 0x06430203, "font", lookupName, "subst", installedName);
    }
    pProgram->Normalize();
    descRef.m_pOwnedProgram = pHeld.release();
    descRef.m_pProgram = descRef.m_pOwnedProgram;
    descRef.m_bProgramChanged = 1;
    if (!bInstance && (nFlags & 0xC) == 0)
        m_fontDescRefByInstalledName[installedName] = &descRef;
    FinishInstalledProgram(pFont, pRef, descRef);
    return true;
}

bool CConverter::ShareInstalledProgram(CFont* pFont, CFontRef* pRef, CFontDescRef& descRef, CFontDescRef* pLoaded,
                                       unsigned int nFlags, const std::u16string& name,
                                       const std::u16string& lookupName, const std::u16string& installedName) {
    // The program of this name was loaded for an earlier font: the same record serves this one.
    if ((nFlags & 1) == 0) {
        ReportEvent(0x20, 0x6000000, 0x06430700, "font", installedName);
    } else {
        CheckSubstituteCoverage(pFont, pRef, pLoaded->m_pProgram, name);
        pFont->m_nProblems |= 0x81;
        ReportEvent(0x40, 0x7000000, 0x06430800, "font", lookupName, "subst", installedName);
    }
    (void)descRef;
    pLoaded->m_bShared = 1;
    pRef->m_pDescRef = pLoaded;
    if (CFontDescriptor* pDescriptor = pFont->GetFontDescriptor())
        m_fontDescRefByDescriptor[pDescriptor] = pLoaded;
    FinishInstalledProgram(pFont, pRef, *pLoaded);
    return false;
}

void CConverter::CheckSubstituteCoverage(CFont* pFont, CFontRef* pRef, CFontProgram* pProgram,
                                         const std::u16string& name) {
    if (pRef->m_pUsedCodes == nullptr && m_usedCodes.find(pFont) == m_usedCodes.end())
        return;
    CToUnicode::CRangeList unicodeToGlyph;
    CToUnicode::CRangeList glyphToUnicode;
    pProgram->GetUnicodeRanges(unicodeToGlyph, glyphToUnicode);
    std::vector<SCodeRange> sorted;
    const IToUnicode* pMap = pFont->GetToUnicode();
    for (int c = 1; c < pRef->m_nCodeCount; ++c) {
        if (!IsCodeShown(pFont, pRef, c))
            continue;
        unsigned short units[2] = {0, 0};
        const int n = pMap != nullptr ? pMap->GetUnicode(static_cast<unsigned short>(c), units, 2) : 0;
        if (n == 1 && units[0] != 0) {
            if (!IsRealUnicode(units[0], c) || IsCoveredUnicode(unicodeToGlyph, sorted, units[0]))
                continue;
            BSE_TRACE("E", kPrepareComponent, "Installed font %s is missing U+%04X.",
                      InstalledFontText(Ucs(name)).c_str(), static_cast<unsigned int>(units[0]));
        } else {
            BSE_TRACE("E", kPrepareComponent, "Font %s cannot be substituted, because Unicode of cid %d is missing.",
                      InstalledFontText(Ucs(name)).c_str(), c);
        }
        throw MissingFontError(GetFontLookupName(name));
    }
}

void CConverter::FinishInstalledProgram(CFont* pFont, CFontRef* pRef, CFontDescRef& descRef) {
    if (pFont->IsComposite()) {
        CheckJapan1Rotation(pFont, pRef);
    } else if (descRef.m_pProgram != nullptr && descRef.m_pProgram->GetOutlineFormat() == 2) {
        pFont->m_nProblems |= 0x2;
    }
    pFont->m_nProblems |= 0x81;
}

void CConverter::CheckJapan1Rotation(CFont* pFont, CFontRef* pRef) {
    CObject* pDict = pFont->GetDictionary();
    if (pDict == nullptr || pRef->m_nCodeCount <= 7887)
        return;
    CObjectPtr pDescendants = (*pDict)["DescendantFonts"];
    CObjectPtr pDescendant = pDescendants ? (*pDescendants)[0] : CObjectPtr();
    CObjectPtr pInfo = pDescendant ? (*pDescendant)["CIDSystemInfo"] : CObjectPtr();
    CObjectPtr pOrdering = pInfo ? (*pInfo)["Ordering"] : CObjectPtr();
    if (!pOrdering || pOrdering->GetStringValue() != CString("Japan1"))
        return;
    static const int kRanges[][2] = {{7887, 7915}, {8720, 9352}, {12870, 13318}, {16469, 16777}, {20961, 21069}};
    for (const auto& range : kRanges) {
        if (pRef->m_nCodeCount <= range[0])
            break;
        for (int c = range[0]; c <= range[1] && c < pRef->m_nCodeCount; ++c) {
            if (IsCodeShown(pFont, pRef, c)) {
                ReportEvent(1, 0x1000002, 0x06430202, "font", GetFontName(pFont));
                return;
            }
        }
    }
}

} // namespace PDF
