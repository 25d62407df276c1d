#include "pdf/content/documentextractor.h"

#include <limits>
#include <vector>

#include "base/text.h"

#include "images/object/image.h"
#include "pdf/document/document.h"
#include "pdf/document/visited.h"
#include "pdf/objects/name.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/textstring.h"

namespace PDF {

namespace {

CObjectPtr Entry(CObject* p, const char* szKey) {
    return p != nullptr && p->IsDictionary() ? (*p)[szKey] : CObjectPtr();
}

bool IsInt(const CObjectPtr& p) {
    return !p.IsNull() && p->IsInteger();
}

// Page-label trees are read at most this deep.
constexpr int kMaxNumberTreeDepth = 32;

// The entry of the greatest key not above nKey: its key and value; false when none.
bool FindLabel(CObject* pNode, int64_t nKey, int nDepth, int64_t& nFound, CObjectPtr& pValue) {
    if (pNode == nullptr || !pNode->IsDictionary() || nDepth > kMaxNumberTreeDepth)
        return false;
    bool bFound = false;
    CObjectPtr pNums = Entry(pNode, "Nums");
    if (!pNums.IsNull() && pNums->IsArray()) {
        for (int i = 0; i + 1 < pNums->GetSize(); i += 2) {
            CObjectPtr k = pNums[i];
            if (!IsInt(k) || k->GetIntegerValue() > nKey)
                continue;
            if (!bFound || k->GetIntegerValue() >= nFound) {
                nFound = k->GetIntegerValue();
                pValue = pNums[i + 1];
                bFound = true;
            }
        }
    }
    CObjectPtr pKids = Entry(pNode, "Kids");
    // A node being read further up is not read again (direct nodes cannot be locked, and
    // cannot come back to themselves either).
    if (!pKids.IsNull() && pKids->IsArray() && !pNode->IsLocked()) {
        const bool bLocked = pNode->Lock();
        for (int i = 0; i < pKids->GetSize(); ++i) {
            CObjectPtr pKid = pKids[i];
            int64_t n = 0;
            CObjectPtr v;
            if (!pKid.IsNull() && !pKid->IsLocked() && FindLabel(pKid, nKey, nDepth + 1, n, v) &&
                (!bFound || n >= nFound)) {
                nFound = n;
                pValue = v;
                bFound = true;
            }
        }
        if (bLocked)
            pNode->Unlock();
    }
    return bFound;
}

std::string Roman(int64_t n, bool bUpper) {
    static const char* const kUnits[] = {"", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix"};
    static const char* const kTens[] = {"", "x", "xx", "xxx", "xl", "l", "lx", "lxx", "lxxx", "xc"};
    static const char* const kHundreds[] = {"", "c", "cc", "ccc", "cd", "d", "dc", "dcc", "dccc", "cm"};
    std::string s;
    for (int64_t i = 0; i < n / 1000; ++i)
        s += 'm';
    s += kHundreds[(n / 100) % 10];
    s += kTens[(n / 10) % 10];
    s += kUnits[n % 10];
    if (bUpper)
        for (char& c : s)
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

} // namespace

CExtractor::~CExtractor() = default;

void CExtractor::SetDocument(CDocument* pDocument) {
    Reset();
    m_pDocument = pDocument;
    CDocumentTraverser::SetDocument(pDocument);
}

void CExtractor::Reset() {
    m_pImage.reset();
    m_images.clear();
    m_forms.clear();
    m_fonts.clear();
    m_seenImages.clear();
    m_seenForms.clear();
    m_seenFonts.clear();
    m_nFont = m_nImage = m_nForm = 0;
    m_bWalked = false;
    m_nDepth = 0;
}

bool CExtractor::Walk() {
    if (m_pDocument == nullptr)
        return false;
    if (!m_bWalked) {
        m_bWalked = true;
        Traverse();
    }
    return true;
}

bool CExtractor::Record(CObject* p, std::unordered_set<uintptr_t>& seen, std::vector<int>& numbers) {
    if (!seen.insert(ObjectKey(p)).second)
        return false;
    if (p->GetObjNumber() > 0)
        numbers.push_back(p->GetObjNumber());
    return true;
}

bool CExtractor::TraverseResources(CObject* pResources) {
    if (pResources == nullptr || !pResources->IsDictionary() || m_nDepth >= kMaxInventoryNesting)
        return true;
    ++m_nDepth;
    static const char* const kCategories[] = {"Font", "XObject", "Pattern"};
    for (const char* szCategory : kCategories) {
        CObjectPtr pDict = (*pResources)[szCategory];
        if (pDict.IsNull() || !pDict->IsDictionary())
            continue;
        for (int i = 0; i < pDict->GetSize(); ++i) {
            CObjectPtr p = pDict->GetValue(i);
            if (p.IsNull() || !p->IsDictionary())
                continue;
            if (szCategory[0] == 'F')
                VisitFont(p);
            else if (szCategory[0] == 'X')
                VisitXObject(p);
            else
                VisitPattern(p);
        }
    }
    --m_nDepth;
    return true;
}

void CExtractor::VisitFont(CObject* pFont) {
    if (!Record(pFont, m_seenFonts, m_fonts))
        return;
    if (IsName(Entry(pFont, "Subtype"), "Type3") && !pFont->IsLocked() && pFont->Lock()) {
        TraverseResources(Entry(pFont, "Resources"));
        pFont->Unlock();
    }
}

void CExtractor::VisitXObject(CObject* pXObject) {
    if (pXObject->IsLocked())
        return;
    CObjectPtr pSubtype = Entry(pXObject, "Subtype");
    if (IsName(pSubtype, "Image")) {
        Record(pXObject, m_seenImages, m_images);
        return;
    }
    if (!IsName(pSubtype, "Form"))
        return;
    if (!Record(pXObject, m_seenForms, m_forms) && m_bSkipSeen)
        return;
    // A form whose resources reach it again is entered once.
    if (!pXObject->Lock())
        return;
    TraverseResources(Entry(pXObject, "Resources"));
    pXObject->Unlock();
}

void CExtractor::VisitPattern(CObject* pPattern) {
    if (pPattern->IsLocked())
        return;
    CObjectPtr pType = Entry(pPattern, "PatternType");
    if (!IsInt(pType) || pType->GetIntegerValue() != 1 || !pPattern->Lock())
        return;
    TraverseResources(Entry(pPattern, "Resources"));
    pPattern->Unlock();
}

CObjectPtr CExtractor::GetFirstFontDictionary() {
    m_nFont = 0;
    return GetNextFontDictionary();
}

CObjectPtr CExtractor::GetNextFontDictionary() {
    if (!Walk() || m_pDocument->GetFile() == nullptr)
        return CObjectPtr();
    while (m_nFont < m_fonts.size()) {
        CObjectPtr p = m_pDocument->GetFile()->GetObject(m_fonts[m_nFont++], 0);
        if (!p.IsNull())
            return p;
    }
    return CObjectPtr();
}

CFont* CExtractor::GetFont(CObject* pDictionary) const {
    return m_pDocument != nullptr && pDictionary != nullptr ? m_pDocument->GetFont(pDictionary) : nullptr;
}

CImage* CExtractor::GetFirstImage() {
    m_nImage = 0;
    return GetNextImage();
}

CImage* CExtractor::GetNextImage() {
    m_pImage.reset();
    if (!Walk() || m_pDocument->GetFile() == nullptr)
        return nullptr;
    while (m_nImage < m_images.size()) {
        CObjectPtr p = m_pDocument->GetFile()->GetObject(m_images[m_nImage++], 0);
        if (!p.IsNull()) {
            m_pImage.reset(new CImage(p));
            return m_pImage.get();
        }
    }
    return nullptr;
}

CObjectPtr CExtractor::GetFirstForm() {
    m_nForm = 0;
    return GetNextForm();
}

CObjectPtr CExtractor::GetNextForm() {
    if (!Walk() || m_pDocument->GetFile() == nullptr)
        return CObjectPtr();
    while (m_nForm < m_forms.size()) {
        CObjectPtr p = m_pDocument->GetFile()->GetObject(m_forms[m_nForm++], 0);
        if (!p.IsNull())
            return p;
    }
    return CObjectPtr();
}

std::string CExtractor::FormatLabelNumber(int64_t n, const char* szStyle, size_t nMaxLength) {
    if (szStyle == nullptr)
        return std::string();
    const std::string style = szStyle;
    std::string s;
    if (style == "D") {
        s = std::to_string(n);
    } else if (style == "R" || style == "r") {
        // Thousands are written one letter each: beyond the length limit nothing is written.
        if (n < 1 || n / 1000 > static_cast<int64_t>(nMaxLength))
            return std::string();
        s = Roman(n, style == "R");
    } else if (style == "A" || style == "a") {
        if (n < 1)
            return std::string();
        const int64_t m = n - 1;
        const int64_t nRepeat = m / 26 + 1;
        if (nRepeat > static_cast<int64_t>(nMaxLength))
            return std::string();
        s.assign(static_cast<size_t>(nRepeat), static_cast<char>((style == "A" ? 'A' : 'a') + m % 26));
    }
    if (s.size() > nMaxLength)
        s.resize(nMaxLength);
    return s;
}

std::string CExtractor::GetPageLabel(int nPage) {
    if (m_pDocument == nullptr || nPage < 1)
        return std::string();
    CObjectPtr pCatalog = m_pDocument->GetCatalog();
    CObjectPtr pLabels = Entry(pCatalog.Get(), "PageLabels");
    int64_t nKey = 0;
    CObjectPtr pLabel;
    if (pLabels.IsNull() || !FindLabel(pLabels, nPage - 1, 0, nKey, pLabel) || pLabel.IsNull() ||
        !pLabel->IsDictionary())
        return std::string();
    std::string text;
    CObjectPtr pPrefix = (*pLabel)["P"];
    if (!pPrefix.IsNull() && pPrefix->IsString()) {
        CTextString prefix;
        prefix.SetString(pPrefix->GetStringValue());
        const unsigned short* p = prefix.GetUnicode();
        const size_t nUnits = p != nullptr ? static_cast<size_t>(prefix.GetUnicodeLength()) : 0;
        std::vector<char> out(4 * nUnits + 1);
        const size_t n = nUnits > 0 ? BSE::Utf16ToUtf8(p, nUnits, out.data(), out.size()) : 0;
        text.assign(out.data(), n > 0 && out[n - 1] == 0 ? n - 1 : n);
        // Cut at a character boundary.
        if (text.size() > kMaxPageLabelLength) {
            size_t k = kMaxPageLabelLength;
            while (k > 0 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80)
                --k;
            text.resize(k);
        }
    }
    CObjectPtr pStart = (*pLabel)["St"];
    const int64_t nStart = IsInt(pStart) ? pStart->GetIntegerValue() : 1;
    const int64_t nOffset = static_cast<int64_t>(nPage - 1) - nKey;
    // Checked: a start near the integer limits gives no number.
    int64_t nNumber = 0;
    if (__builtin_add_overflow(nStart, nOffset, &nNumber))
        return text;
    CObjectPtr pStyle = (*pLabel)["S"];
    const char* szStyle = !pStyle.IsNull() && pStyle->IsName() ? pStyle->GetName() : nullptr;
    const size_t nLeft = text.size() < kMaxPageLabelLength ? kMaxPageLabelLength - text.size() : 0;
    text += FormatLabelNumber(nNumber, szStyle, nLeft);
    return text;
}

} // namespace PDF
