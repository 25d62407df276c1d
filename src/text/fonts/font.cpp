// interim: the minimal font object and its installation in the document's font hook.
#include "text/fonts/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "base/trace.h"
#include "pdf/document/document.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "text/cmaps/embeddedcmap.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"

namespace PDF {

namespace {

// Entries of one W or W2 array, and CIDs one range may cover.
constexpr int kMaxWidthEntries = 1 << 20;
constexpr int kMaxCID = 0xFFFF;

CObjectPtr Entry(CObject* pDictionary, const char* szKey) {
    if (BSE::IsNull(pDictionary) || !pDictionary->IsDictionary())
        return CObjectPtr();
    return (*pDictionary)[szKey];
}

bool IsNumber(CObject* p) {
    return !BSE::IsNull(p) && (p->IsInteger() || p->IsReal());
}

const char* NameOf(CObject* p) {
    return !BSE::IsNull(p) && p->IsName() ? p->GetName() : nullptr;
}

} // namespace

CFont::CFont(CDocument* pDocument, CObject* pDictionary) : m_pDocument(pDocument), m_pDictionary(pDictionary) {
    const char* szSubtype = NameOf(Entry(pDictionary, "Subtype"));
    m_bComposite = szSubtype != nullptr && std::strcmp(szSubtype, "Type0") == 0;
    m_bCIDFont = m_bComposite || (szSubtype != nullptr && std::strncmp(szSubtype, "CIDFontType", 11) == 0);
    m_bType3 = szSubtype != nullptr && std::strcmp(szSubtype, "Type3") == 0;
    if (m_bComposite)
        ReadComposite();
    else
        ReadSimple();
}

CFont::~CFont() = default;

void CFont::ReadSimple() {
    CObject* pDict = m_pDictionary.Get();
    if (m_bType3) {
        CObjectPtr pMatrix = Entry(pDict, "FontMatrix");
        if (!pMatrix.IsNull() && pMatrix->IsArray() && pMatrix->GetSize() >= 1 && IsNumber(pMatrix[0]))
            m_dGlyphScale = pMatrix[0]->GetRealValue();
        if (!std::isfinite(m_dGlyphScale))
            m_dGlyphScale = 0.001;
    }
    CObjectPtr pDescriptor = Entry(pDict, "FontDescriptor");
    CObjectPtr pFlags = Entry(pDescriptor, "Flags");
    m_bFixedPitch = IsNumber(pFlags) && (pFlags->GetIntegerValue() & 1) != 0;
    CObjectPtr pWidths = Entry(pDict, "Widths");
    CObjectPtr pFirst = Entry(pDict, "FirstChar");
    const int64_t nFirst = IsNumber(pFirst) ? pFirst->GetIntegerValue() : 0;
    if (!pWidths.IsNull() && pWidths->IsArray()) {
        const int n = pWidths->GetSize();
        for (int i = 0; i < n && i < 256; ++i) {
            const int64_t c = nFirst + i;
            if (c < 0 || c > 255)
                continue;
            CObjectPtr p = pWidths[i];
            if (IsNumber(p) && std::isfinite(p->GetRealValue()))
                m_aWidths[c] = p->GetRealValue();
        }
    }
    // Base encoding: a name, or the BaseEncoding of an encoding dictionary, with Differences.
    CObjectPtr pEncoding = Entry(pDict, "Encoding");
    const char* szBase = NameOf(pEncoding);
    CObjectPtr pDifferences;
    if (!pEncoding.IsNull() && pEncoding->IsDictionary()) {
        szBase = NameOf(Entry(pEncoding, "BaseEncoding"));
        pDifferences = Entry(pEncoding, "Differences");
    }
    m_pEncoding.reset(CEncoding::Create(szBase, false));
    if (!pDifferences.IsNull() && pDifferences->IsArray()) {
        m_differences.assign(256, nullptr);
        m_differenceNames.reserve(256);
        std::vector<std::pair<int, std::string>> pairs;
        int64_t code = -1;
        const int n = pDifferences->GetSize();
        for (int i = 0; i < n && i < kMaxWidthEntries; ++i) {
            CObjectPtr p = pDifferences[i];
            if (IsNumber(p)) {
                code = p->GetIntegerValue();
            } else if (const char* szName = NameOf(p)) {
                if (code >= 0 && code <= 255)
                    pairs.emplace_back(static_cast<int>(code), szName);
                if (code >= 0)
                    ++code;
            }
        }
        m_differenceNames.reserve(pairs.size());
        for (auto& pair : pairs)
            m_differenceNames.push_back(pair.second);
        for (size_t i = 0; i < pairs.size(); ++i)
            m_differences[pairs[i].first] = m_differenceNames[i].c_str();
    }
}

void CFont::ReadComposite() {
    m_pEncoding.reset(CEmbeddedCMapEncoding::CreateFromObject(Entry(m_pDictionary, "Encoding")));
    CObjectPtr pDescendants = Entry(m_pDictionary, "DescendantFonts");
    CObjectPtr pDescendant =
        !pDescendants.IsNull() && pDescendants->IsArray() && pDescendants->GetSize() > 0 ? pDescendants[0]
                                                                                          : CObjectPtr();
    CObjectPtr pDW = Entry(pDescendant, "DW");
    if (IsNumber(pDW) && std::isfinite(pDW->GetRealValue()))
        m_dDefaultWidth = pDW->GetRealValue();
    CObjectPtr pDW2 = Entry(pDescendant, "DW2");
    if (!pDW2.IsNull() && pDW2->IsArray() && pDW2->GetSize() >= 2 && IsNumber(pDW2[1]))
        m_dDefaultVertical = pDW2[1]->GetRealValue();
    ReadWidthArray(Entry(pDescendant, "W"), false, m_widthRanges);
    ReadWidthArray(Entry(pDescendant, "W2"), true, m_verticalRanges);
    CObjectPtr pFlags = Entry(Entry(pDescendant, "FontDescriptor"), "Flags");
    m_bFixedPitch = IsNumber(pFlags) && (pFlags->GetIntegerValue() & 1) != 0;
}

void CFont::ReadWidthArray(CObject* pArray, bool bVertical, std::vector<SRange>& ranges) {
    if (BSE::IsNull(pArray) || !pArray->IsArray())
        return;
    const int n = std::min(pArray->GetSize(), kMaxWidthEntries);
    const int nStep = bVertical ? 3 : 1;
    int i = 0;
    while (i + 1 < n) {
        CObjectPtr pFirst = (*pArray)[i];
        CObjectPtr pNext = (*pArray)[i + 1];
        if (!IsNumber(pFirst))
            break;
        const int64_t nFirst = pFirst->GetIntegerValue();
        if (!pNext.IsNull() && pNext->IsArray()) {
            // c [w1 w2 ...] or c [w1y v1x v1y ...]
            const int m = std::min(pNext->GetSize(), kMaxWidthEntries);
            for (int k = 0; k + nStep <= m; k += nStep) {
                const int64_t cid = nFirst + k / nStep;
                CObjectPtr p = pNext[k];
                if (cid >= 0 && cid <= kMaxCID && IsNumber(p))
                    ranges.push_back({static_cast<int>(cid), static_cast<int>(cid), bVertical ? 0 : p->GetRealValue(),
                                      bVertical ? p->GetRealValue() : 0});
            }
            i += 2;
        } else if (i + 2 < n && IsNumber(pNext) && IsNumber((*pArray)[i + 2])) {
            // c_first c_last w (or w1y v1x v1y)
            const int64_t nLast = pNext->GetIntegerValue();
            const double w = (*pArray)[i + 2]->GetRealValue();
            if (nFirst >= 0 && nLast >= nFirst && nFirst <= kMaxCID)
                ranges.push_back({static_cast<int>(nFirst), static_cast<int>(std::min<int64_t>(nLast, kMaxCID)),
                                  bVertical ? 0 : w, bVertical ? w : 0});
            i += bVertical ? 5 : 3;
        } else {
            break;
        }
    }
    // Later entries win where ranges overlap: keep the order stable, search from the back.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const SRange& a, const SRange& b) { return a.m_nFirst < b.m_nFirst; });
}

namespace {

template <class F> const void* FindRange(const std::vector<F>& ranges, int nCID) {
    // The last range starting at or before the CID that covers it.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), nCID,
                               [](int c, const F& r) { return c < r.m_nFirst; });
    // Ranges are usually disjoint; look back a bounded number of entries for an overlap.
    for (int k = 0; k < 8 && it != ranges.begin(); ++k) {
        --it;
        if (nCID <= it->m_nLast)
            return &*it;
    }
    return nullptr;
}

} // namespace

double CFont::GetCIDWidth(int nCID) const {
    const SRange* p = static_cast<const SRange*>(FindRange(m_widthRanges, nCID));
    return p != nullptr ? p->m_dWidth : m_dDefaultWidth;
}

double CFont::GetCIDVerticalWidth(int nCID) const {
    const SRange* p = static_cast<const SRange*>(FindRange(m_verticalRanges, nCID));
    return p != nullptr ? p->m_dVertical : m_dDefaultVertical;
}

const char* CFont::GetGlyphName(int nCode) const {
    if (m_bComposite || nCode < 0 || nCode > 255)
        return nullptr;
    if (!m_differences.empty() && m_differences[nCode] != nullptr)
        return m_differences[nCode];
    const char* sz = m_pEncoding != nullptr ? m_pEncoding->GetGlyphName(nCode) : nullptr;
    return sz != nullptr && *sz != 0 ? sz : nullptr;
}

double CFont::Fallback() const {
    const double scale = m_dGlyphScale != 0 ? m_dGlyphScale : 0.001;
    return (m_bFixedPitch ? 0.6 : 0.278) / scale;
}

double CFont::GetSpaceWidth() {
    if (m_dSpaceWidth >= 0)
        return m_dSpaceWidth;
    double w = 0;
    if (m_bComposite) {
        w = GetCIDWidth(32);
    } else {
        for (int c = 0; c < 256 && w == 0; ++c) {
            const char* sz = GetGlyphName(c);
            if (sz != nullptr && std::strcmp(sz, "space") == 0)
                w = m_aWidths[c];
        }
        if (w == 0)
            w = m_aWidths[32];
    }
    m_dSpaceWidth = w > 0 ? w : Fallback();
    return m_dSpaceWidth;
}

double CFont::GetRepresentativeWidth() {
    if (m_dRepresentativeWidth >= 0)
        return m_dRepresentativeWidth;
    double w = 0;
    if (!m_bComposite) {
        for (int c = 0; c < 256 && w == 0; ++c) {
            const char* sz = GetGlyphName(c);
            if (sz != nullptr && std::strcmp(sz, "space") == 0)
                w = m_aWidths[c];
        }
        if (w == 0) {
            double sum = 0;
            int n = 0;
            for (double x : m_aWidths)
                if (x != 0) {
                    sum += x;
                    ++n;
                }
            if (n > 0)
                w = sum / n;
        }
    } else {
        w = m_dDefaultWidth;
    }
    m_dRepresentativeWidth = w > 0 ? w : Fallback();
    return m_dRepresentativeWidth;
}

const IToUnicode* CFont::GetOwnMapping() {
    if (!m_bToUnicodeRead) {
        m_bToUnicodeRead = true;
        CObjectPtr pToUnicode = Entry(m_pDictionary, "ToUnicode");
        if (!pToUnicode.IsNull())
            m_pToUnicode.reset(CToUnicode::Create(pToUnicode, m_pEncoding.get(), false));
    }
    if (m_pToUnicode != nullptr)
        return m_pToUnicode.get();
    return m_pEncoding != nullptr && m_pEncoding->HasMappings() ? m_pEncoding.get() : nullptr;
}

int CFont::GetCodeCount() const {
    if (!m_bComposite)
        return 256;
    return m_pEncoding != nullptr ? m_pEncoding->GetCIDCount() : 0;
}

namespace {

// interim: the fonts of one document, one per font dictionary object.
class CDocumentFonts : public IDocumentFonts {
public:
    explicit CDocumentFonts(CDocument* pDocument) : m_pDocument(pDocument) {}
    CFont* GetFont(CObject* pFontDictionary) override {
        if (BSE::IsNull(pFontDictionary) || !pFontDictionary->IsDictionary())
            return nullptr;
        const uintptr_t key = reinterpret_cast<uintptr_t>(pFontDictionary);
        auto it = m_fonts.find(key);
        if (it != m_fonts.end())
            return it->second.get();
        CFont* p = new CFont(m_pDocument, pFontDictionary);
        m_fonts.emplace(key, std::unique_ptr<CFont>(p));
        return p;
    }
    CFont* GetHelvetica() override {
        if (m_pHelvetica == nullptr) {
            CObjectPtr pDict(new CDictionaryObject());
            pDict->AddEntry("Type", CObjectPtr(new CNameObject("Font")));
            pDict->AddEntry("Subtype", CObjectPtr(new CNameObject("Type1")));
            pDict->AddEntry("BaseFont", CObjectPtr(new CNameObject("Helvetica")));
            pDict->AddEntry("Encoding", CObjectPtr(new CNameObject("WinAnsiEncoding")));
            m_pHelvetica.reset(new CFont(m_pDocument, pDict));
        }
        return m_pHelvetica.get();
    }

private:
    CDocument* m_pDocument;
    // Keyed by the dictionary object (each font holds a reference, so keys stay unique).
    std::unordered_map<uintptr_t, std::unique_ptr<CFont>> m_fonts;
    std::unique_ptr<CFont> m_pHelvetica;
};

IDocumentFonts* CreateDocumentFonts(CDocument* pDocument) {
    return new CDocumentFonts(pDocument);
}

struct SInstaller {
    SInstaller() { InstallFontObjects(); }
} g_installer;

} // namespace

void InstallFontObjects() {
    CDocument::SetFontsFactory(&CreateDocumentFonts);
}

} // namespace PDF
