// The copy lets go of the input's fonts it is done with: after the last page whose resources
// name a font, the font and its reference are deleted (in batches), so that the memory of the
// copy stays flat in the number of distinct fonts.
#include <algorithm>
#include <functional>
#include <utility>
#include <unordered_set>

#include "converter/converter.h"
#include "converter/fonts/fontref.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/objects/copymap.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/utilities.h"
#include "text/fonts/font.h"

namespace PDF {

void CConverter::BeginFontPages() {
    m_fontPages.clear();
    m_fontsDue.clear();
    m_fontsDone.clear();
    m_releasedFonts.clear();
    if (m_nFontReleasePage != 0)
        return;
    m_fontPages.reserve(m_nIndexedRefs);
    for (size_t i = 0; i < m_nIndexedRefs; ++i)
        if (CFont* pFont = m_fontRefs[i]->m_pFont)
            if (const int n = pFont->GetObjectNumber(); n > 0)
                m_fontPages.push_back({n, 0, static_cast<uint32_t>(i)});
    std::sort(m_fontPages.begin(), m_fontPages.end(),
              [](const SFontPages& a, const SFontPages& b) { return a.m_nNumber < b.m_nNumber; });
}

void CConverter::NoteFontPages(CObject* pPage, int nPage) {
    CDocument* pInput = GetInput();
    if (pPage == nullptr || pInput == nullptr || m_fontPages.empty())
        return;
    CObjectPtr pResources = m_inheritedEntries.Get(pPage, "Resources");
    if (pResources.IsNull())
        return;
    CObjectLoadGuard resourcesGuard(pResources.Get(), IsUnloadedIndirect(pResources.Get()));
    CObjectPtr pFonts = pResources["Font"];
    if (pFonts.IsNull() || !pFonts->IsDictionary())
        return;
    CObjectLoadGuard fontsGuard(pFonts.Get(), IsUnloadedIndirect(pFonts.Get()));
    CFileImpl* pFile = pInput->GetFile();
    for (int nPos = pFonts->GetBegin(); nPos != pFonts->GetEnd(); nPos = pFonts->GetNext(nPos)) {
        CObjectPtr pFont = pFonts->GetValue(nPos);
        if (pFont.IsNull() || !pFont->IsIndirect() || pFont->GetFile() != pFile)
            continue;
        const int n = pFont->GetObjNumber();
        auto at = std::lower_bound(m_fontPages.begin(), m_fontPages.end(), n,
                                   [](const SFontPages& a, int nNumber) { return a.m_nNumber < nNumber; });
        for (; at != m_fontPages.end() && at->m_nNumber == n; ++at)
            at->m_nLastPage = nPage;
    }
}

void CConverter::EndFontPages() {
    // The table becomes the schedule: the earliest last page at the end.
    std::erase_if(m_fontPages, [](const SFontPages& entry) { return entry.m_nLastPage <= 0; });
    std::sort(m_fontPages.begin(), m_fontPages.end(),
              [](const SFontPages& a, const SFontPages& b) { return a.m_nLastPage > b.m_nLastPage; });
    m_fontsDue.clear();
    m_fontsDue.reserve(m_fontPages.size());
    for (const SFontPages& entry : m_fontPages)
        m_fontsDue.push_back({entry.m_nLastPage, entry.m_nRef});
    std::vector<SFontPages>().swap(m_fontPages);
}

bool CConverter::WasFontReleased(CFont* pFont) const {
    const int n = pFont != nullptr ? pFont->GetObjectNumber() : 0;
    return n > 0 && std::binary_search(m_releasedFonts.begin(), m_releasedFonts.end(), n);
}

bool CConverter::IsReleasableAfterCopy(CFont* pFont, const CFontRef* pRef,
                                       const std::vector<const CFontDescRef*>& copyShared) const {
    if (pFont == nullptr || pRef == nullptr || pRef->m_pFont != pFont)
        return false;
    if (pFont->IsComposite() || pFont->IsCIDFont() || pFont->IsType3() || pFont->m_bFormFieldFont != 0 ||
        pFont->GetCompoundFont() != nullptr)
        return false;
    // The text shown with the font is copied as it is (contenttext.cpp).
    const CFontDescRef* pDescRef = pRef->m_pDescRef;
    if (pRef->m_bTextDropped || pRef->m_bRemappedForUnicode || pRef->m_bRemap || pRef->m_bCompositeRewrite ||
        !pRef->GetWidthCorrections().empty() || (pDescRef != nullptr && pDescRef->m_bSimulateBold))
        return false;
    // The font's program is its own: no other reference reads the reference's decisions.
    if (pDescRef != nullptr && (pDescRef->m_nRefCount != 1 ||
                                std::binary_search(copyShared.begin(), copyShared.end(), pDescRef,
                                                   std::less<const CFontDescRef*>())))
        return false;
    // The dictionary is copied: a later page that names it refers to the copy.
    CDocument* pInput = GetInput();
    const int n = pFont->GetObjectNumber();
    return n > 0 && pInput != nullptr &&
           !GetOutputFile()->GetCopyMaps().GetCopiedObject(pInput->GetFile(), n).IsNull();
}

void CConverter::ReleaseDoneFonts(int nPage) noexcept {
    if (m_nFontReleasePage < 0)
        return;
    if (nPage <= m_nFontReleasePage) {
        // Pages out of order: the schedule no longer tells which fonts are done.
        m_nFontReleasePage = -1;
        m_fontsDue.clear();
        m_fontsDone.clear();
        return;
    }
    m_nFontReleasePage = nPage;
    try {
        // The descriptor references of the references the copy made, once for the fonts due.
        std::vector<const CFontDescRef*> copyShared;
        if (!m_fontsDue.empty() && m_fontsDue.back().m_nLastPage <= nPage) {
            for (size_t i = m_nIndexedRefs; i < m_fontRefs.size(); ++i)
                if (m_fontRefs[i]->m_pDescRef != nullptr)
                    copyShared.push_back(m_fontRefs[i]->m_pDescRef);
            std::sort(copyShared.begin(), copyShared.end(), std::less<const CFontDescRef*>());
        }
        while (!m_fontsDue.empty() && m_fontsDue.back().m_nLastPage <= nPage) {
            const uint32_t nRef = m_fontsDue.back().m_nRef;
            m_fontsDue.pop_back();
            const CFontRef* pRef = nRef < m_nIndexedRefs ? m_fontRefs[nRef].get() : nullptr;
            if (pRef != nullptr && IsReleasableAfterCopy(pRef->m_pFont, pRef, copyShared))
                m_fontsDone.push_back(pRef->m_pFont);
        }
        if (m_fontsDue.size() < m_fontsDue.capacity() / 4)
            m_fontsDue.shrink_to_fit();
        if (m_fontsDone.size() >= std::max(m_fontReleaseBatch, m_nIndexedRefs / 64))
            DeleteDoneFonts();
    } catch (...) {
        // Out of memory: the fonts stay.
        m_fontsDone.clear();
    }
}

void CConverter::DeleteDoneFonts() {
    std::vector<CFont*> fonts = std::move(m_fontsDone);
    m_fontsDone.clear();
    std::unordered_set<const CFont*> batch(fonts.begin(), fonts.end());
    // The first font of a descriptor dictionary that other fonts have too stays: the copy of the
    // dictionary for those reads it (FontOfDescriptor).
    for (const auto& [nKey, pFont] : m_fontByDescriptorDict)
        if (batch.count(pFont) != 0 &&
            std::binary_search(m_sharedDescriptorDicts.begin(), m_sharedDescriptorDicts.end(), nKey))
            batch.erase(pFont);
    std::erase_if(fonts, [&batch](CFont* p) { return batch.count(p) == 0; });
    // The programs of the fonts' references go first: a parsed program of a font file is the
    // file's, which may go with the font.
    for (CFont* pFont : fonts) {
        const CFontRef* pRef = LookUpFontRef(pFont);
        CFontDescRef* pDescRef = pRef != nullptr ? pRef->m_pDescRef : nullptr;
        if (pDescRef == nullptr)
            continue;
        if (pDescRef->m_bParkListed) {
            std::erase(m_unparkedDescRefs, pDescRef);
            pDescRef->m_bParkListed = 0;
        }
        pDescRef->DropProgram();
    }
    std::vector<std::pair<const CFont*, int>> numbers;
    numbers.reserve(fonts.size());
    for (CFont* pFont : fonts)
        numbers.emplace_back(pFont, pFont->GetObjectNumber());
    GetInput()->DeleteFonts(fonts);
    if (fonts.empty())
        return;
    const std::unordered_set<const CFont*> deleted(fonts.begin(), fonts.end());
    const auto nBefore = static_cast<std::ptrdiff_t>(m_releasedFonts.size());
    for (const auto& [pFont, nNumber] : numbers)
        if (deleted.count(pFont) != 0)
            m_releasedFonts.push_back(nNumber);
    std::sort(m_releasedFonts.begin() + nBefore, m_releasedFonts.end());
    std::inplace_merge(m_releasedFonts.begin(), m_releasedFonts.begin() + nBefore, m_releasedFonts.end());
    std::erase_if(m_fontByDescriptorDict, [&deleted](const auto& entry) { return deleted.count(entry.second) != 0; });
    // The references of the deleted fonts go; the others keep their order, and the descriptor
    // references' members their new positions.
    const size_t nIndexed = m_nIndexedRefs;
    std::vector<uint32_t> position(nIndexed, UINT32_MAX);
    size_t nKept = 0;
    for (size_t i = 0; i < m_fontRefs.size(); ++i) {
        if (i < nIndexed && deleted.count(m_fontRefs[i]->m_pFont) != 0) {
            m_fontRefs[i].reset();
            continue;
        }
        if (i < nIndexed)
            position[i] = static_cast<uint32_t>(nKept);
        if (nKept != i)
            m_fontRefs[nKept] = std::move(m_fontRefs[i]);
        ++nKept;
    }
    m_nIndexedRefs -= m_fontRefs.size() - nKept;
    m_fontRefs.resize(nKept);
    // The schedule follows its references to their new positions (one deleted is due no more).
    size_t nDue = 0;
    for (const SFontDue& entry : m_fontsDue)
        if (entry.m_nRef < nIndexed && position[entry.m_nRef] != UINT32_MAX)
            m_fontsDue[nDue++] = {entry.m_nLastPage, position[entry.m_nRef]};
    m_fontsDue.resize(nDue);
    std::vector<uint32_t> members;
    members.reserve(m_descRefMembers.size());
    for (const auto& pDescRef : m_fontDescRefs) {
        const uint32_t nFirst = pDescRef->m_nFirstRef;
        const uint32_t nCount = pDescRef->m_nRefCount;
        pDescRef->m_nFirstRef = static_cast<uint32_t>(members.size());
        for (uint32_t k = 0; k < nCount; ++k)
            if (const uint32_t n = position[m_descRefMembers[nFirst + k]]; n != UINT32_MAX)
                members.push_back(n);
        pDescRef->m_nRefCount = static_cast<uint32_t>(members.size()) - pDescRef->m_nFirstRef;
    }
    members.shrink_to_fit();
    m_descRefMembers = std::move(members);
}

} // namespace PDF
