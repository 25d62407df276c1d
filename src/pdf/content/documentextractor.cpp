/*
 * Gathers a document's fonts, images, forms, colour spaces, form fields, outline items and
 * embedded files, and hands them out through First/Next pairs; it also builds page labels and
 * steps through a page's annotations. The first request for a font, image, form or colour space
 * runs one traversal of the document, whose resource dictionaries feed the Visit methods; later
 * requests read the lists it left. Fonts, images and forms are kept as object numbers and loaded
 * again when handed out, colour spaces as pointers. Fields have their own lazy collection, while
 * outline items are followed link by link as they are asked for. Each First call rewinds the
 * position its Next call advances, and changing the document discards the lists and positions.
 */
#include "pdf/content/documentextractor.h"

#include <limits>
#include <vector>

#include "base/text.h"

#include "colour/pdfcolorspace.h"
#include "images/object/image.h"
#include "pdf/document/annotation.h"
#include "pdf/document/document.h"
#include "pdf/document/visited.h"
#include "pdf/objects/name.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/textstring.h"

namespace PDF {

namespace {

// Null for a null object or one that is not a dictionary, so calls can be nested without checking
// each level.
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
    // A node beyond the depth limit counts as having no entry, which bounds the recursion even
    // where nodes cannot be locked.
    if (pNode == nullptr || !pNode->IsDictionary() || nDepth > kMaxNumberTreeDepth)
        return false;
    bool bFound = false;
    CObjectPtr pNums = Entry(pNode, "Nums");
    if (!pNums.IsNull() && pNums->IsArray()) {
        // Keys and values alternate; a last key without its value is ignored. The whole array is
        // scanned, so the result does not depend on the keys being sorted. With keys 0, 4 and 10
        // and nKey 6, the entry of 4 is taken.
        for (int i = 0; i + 1 < pNums->GetSize(); i += 2) {
            CObjectPtr k = pNums[i];
            if (!IsInt(k) || k->GetIntegerValue() > nKey)
                continue;
            // With equal keys the later entry wins, here and among the kids below.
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
        // The result is kept so that only a lock taken here is released at the end.
        const bool bLocked = pNode->Lock();
        for (int i = 0; i < pKids->GetSize(); ++i) {
            CObjectPtr pKid = pKids[i];
            int64_t n = 0;
            CObjectPtr v;
            // The kid writes to its own n and v, so a kid whose best key is lower than the one
            // already found leaves that result untouched.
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

// Lower-case digits are joined and then raised if asked: 1994 gives "m", "cm", "xc", "iv". The
// caller must pass a positive n, since a negative remainder would index before the tables, and
// must bound it, since each thousand adds a letter.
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

// The reset comes first, so that nothing gathered from the previous document is handed out for the
// new one.
void CExtractor::SetDocument(CDocument* pDocument) {
    Reset();
    m_pDocument = pDocument;
    CDocumentTraverser::SetDocument(pDocument);
}

// Clears the results together with the flags that say they were gathered; clearing one without the
// other would leave the lists empty for good or fill them twice.
void CExtractor::Reset() {
    m_pImage.reset();
    m_colorSpaces.clear();
    m_seenColorSpaces.clear();
    m_nColorSpace = 0;
    m_fields.clear();
    m_bFieldsCollected = false;
    m_nField = 0;
    m_outlines.clear();
    m_seenOutlines.clear();
    m_images.clear();
    m_forms.clear();
    m_fonts.clear();
    m_seenImages.clear();
    m_seenForms.clear();
    m_seenFonts.clear();
    m_nFont = m_nImage = m_nForm = 0;
    m_nEmbeddedFile = 0;
    m_bWalked = false;
    m_nDepth = 0;
}

// False only without a document, so callers may use m_pDocument after a true result. The flag is
// set before the traversal, so a call made during it does not start a second one. The traversal's
// own result is not passed on.
bool CExtractor::Walk() {
    if (m_pDocument == nullptr)
        return false;
    if (!m_bWalked) {
        m_bWalked = true;
        Traverse();
    }
    return true;
}

// True the first time an object is met. An object without a number of its own is remembered as
// seen but not listed, so the First/Next calls for fonts, images and forms never return it.
bool CExtractor::Record(CObject* p, std::unordered_set<uintptr_t>& seen, std::vector<int>& numbers) {
    if (!seen.insert(ObjectKey(p)).second)
        return false;
    if (p->GetObjNumber() > 0)
        numbers.push_back(p->GetObjNumber());
    return true;
}

// Enters the resources of one page, form, pattern or glyph font, and comes back here through the
// Visit methods for nested ones. m_nDepth counts the open levels and must be lowered on the way
// out. Resources too deep or malformed are passed over with true, so they do not stop the
// traversal.
bool CExtractor::TraverseResources(CObject* pResources) {
    if (pResources == nullptr || !pResources->IsDictionary() || m_nDepth >= kMaxInventoryNesting)
        return true;
    ++m_nDepth;
    static const char* const kCategories[] = {"Font", "ColorSpace", "Shading", "XObject", "Pattern"};
    for (const char* szCategory : kCategories) {
        CObjectPtr pDict = (*pResources)[szCategory];
        if (pDict.IsNull() || !pDict->IsDictionary())
            continue;
        const std::string category = szCategory;
        for (int i = 0; i < pDict->GetSize(); ++i) {
            CObjectPtr p = pDict->GetValue(i);
            if (p.IsNull())
                continue;
            // Handled before the dictionary check, since a colour space is normally a name or an
            // array and would be dropped by it.
            if (category == "ColorSpace") {
                VisitColorSpace(p);
                continue;
            }
            if (!p->IsDictionary())
                continue;
            if (category == "Font")
                VisitFont(p);
            else if (category == "Shading")
                VisitShading(p);
            else if (category == "XObject")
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
    // Type 3 glyphs are content streams with resources of their own. The lock keeps a font that
    // its own resources name from being entered again.
    if (IsName(Entry(pFont, "Subtype"), "Type3") && !pFont->IsLocked() && pFont->Lock()) {
        TraverseResources(Entry(pFont, "Resources"));
        pFont->Unlock();
    }
}

// Duplicates are recognised by the created space, not by the object it came from: two objects for
// which the same pointer is returned give one entry. Nothing in this class deletes the listed
// spaces.
void CExtractor::VisitColorSpace(CObject* pColorSpace) {
    if (m_pDocument == nullptr || pColorSpace == nullptr)
        return;
    CColorSpace* p = CreateColorSpace(m_pDocument, pColorSpace);
    if (p != nullptr && m_seenColorSpaces.insert(reinterpret_cast<uintptr_t>(p)).second)
        m_colorSpaces.push_back(p);
}

void CExtractor::VisitShading(CObject* pShading) {
    CObjectPtr pSpace = Entry(pShading, "ColorSpace");
    if (!pSpace.IsNull())
        VisitColorSpace(pSpace);
}

void CExtractor::VisitGroup(CObject* pGroup) {
    if (IsName(Entry(pGroup, "S"), "Transparency")) {
        CObjectPtr pSpace = Entry(pGroup, "CS");
        if (!pSpace.IsNull())
            VisitColorSpace(pSpace);
    }
}

void CExtractor::VisitXObject(CObject* pXObject) {
    if (pXObject->IsLocked())
        return;
    CObjectPtr pSubtype = Entry(pXObject, "Subtype");
    if (IsName(pSubtype, "Image")) {
        // Record stands first so that the image is noted whatever m_bSkipSeen says. With the flag
        // clear, an image met again still has its colour space visited, but is not listed twice.
        if (!Record(pXObject, m_seenImages, m_images) && m_bSkipSeen)
            return;
        CObjectPtr pSpace = Entry(pXObject, "ColorSpace");
        if (pSpace.IsNull())
            pSpace = Entry(pXObject, "CS");
        if (!pSpace.IsNull())
            VisitColorSpace(pSpace);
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
    CObjectPtr pGroup = Entry(pXObject, "Group");
    if (!pGroup.IsNull())
        VisitGroup(pGroup);
    pXObject->Unlock();
}

// Patterns are not listed themselves; they are only a way to what they use. A shading pattern
// (type 2) leads to its shading's colour space, a tiling pattern (type 1) to its resources, under
// a lock against patterns that reach themselves.
void CExtractor::VisitPattern(CObject* pPattern) {
    if (pPattern->IsLocked())
        return;
    CObjectPtr pType = Entry(pPattern, "PatternType");
    if (IsInt(pType) && pType->GetIntegerValue() == 2) {
        CObjectPtr pShading = Entry(pPattern, "Shading");
        if (!pShading.IsNull() && pShading->IsDictionary())
            VisitShading(pShading);
        return;
    }
    if (!IsInt(pType) || pType->GetIntegerValue() != 1 || !pPattern->Lock())
        return;
    TraverseResources(Entry(pPattern, "Resources"));
    pPattern->Unlock();
}

CColorSpace* CExtractor::GetFirstColorSpace() {
    m_nColorSpace = 0;
    return GetNextColorSpace();
}

CColorSpace* CExtractor::GetNextColorSpace() {
    if (!Walk() || m_nColorSpace >= m_colorSpaces.size())
        return nullptr;
    return m_colorSpaces[m_nColorSpace++];
}

// Lists the fields that carry a value of their own, parents before their kids: with Fields [A B]
// and A having the kid A1, the order is A, A1, B. A field that merely inherits its value is not
// listed. The flag is set before the form is looked up, so a document without one is not searched
// again.
void CExtractor::CollectFields() {
    if (m_bFieldsCollected || m_pDocument == nullptr)
        return;
    m_bFieldsCollected = true;
    CObjectPtr pFields = Entry(Entry(m_pDocument->GetCatalog().Get(), "AcroForm").Get(), "Fields");
    if (pFields.IsNull() || !pFields->IsArray())
        return;
    // Depth first in tree order, on an explicit stack of (kids array, next index).
    std::unordered_set<uintptr_t> seen;
    std::vector<std::pair<CObjectPtr, int>> stack;
    stack.emplace_back(pFields, 0);
    while (!stack.empty()) {
        // The array is copied out of the stack entry and the index advanced before anything is
        // pushed, since a push may move the entries and leave references to them dangling.
        CObjectPtr pKids = stack.back().first;
        const int i = stack.back().second++;
        if (i >= pKids->GetSize()) {
            stack.pop_back();
            continue;
        }
        CObjectPtr pField = pKids[i];
        if (pField.IsNull() || !pField->IsDictionary() || !seen.insert(ObjectKey(pField)).second)
            continue;
        // A field without a value is left out, but its kids are still searched.
        if (!(*pField)["V"].IsNull())
            m_fields.push_back(pField);
        CObjectPtr pChildren = (*pField)["Kids"];
        if (!pChildren.IsNull() && pChildren->IsArray() && static_cast<int>(stack.size()) < kMaxInventoryNesting)
            stack.emplace_back(pChildren, 0);
    }
}

CObjectPtr CExtractor::GetFirstField() {
    m_nField = 0;
    return GetNextField();
}

CObjectPtr CExtractor::GetNextField() {
    CollectFields();
    if (m_nField >= m_fields.size())
        return CObjectPtr();
    return m_fields[m_nField++];
}

CObjectPtr CExtractor::GetFirstEmbeddedFile() {
    m_nEmbeddedFile = 0;
    return GetNextEmbeddedFile();
}

CObjectPtr CExtractor::GetNextEmbeddedFile() {
    if (m_pDocument == nullptr || m_nEmbeddedFile >= m_pDocument->GetEmbeddedFileCount())
        return CObjectPtr();
    return m_pDocument->GetEmbeddedFile(m_nEmbeddedFile++);
}

CObjectPtr GetOutlineRoot(CDocument* pDocument) {
    if (pDocument == nullptr)
        return CObjectPtr();
    CObjectPtr pRoot = Entry(pDocument->GetCatalog().Get(), "Outlines");
    return !pRoot.IsNull() && pRoot->IsDictionary() ? pRoot : CObjectPtr();
}

// Follows one link and marks its target as seen. A second call for the same link therefore returns
// null, so the caller must keep the result.
CObjectPtr CExtractor::OutlineLink(CObject* pItem, const char* szKey) {
    CObjectPtr p = Entry(pItem, szKey);
    // An item met before (a loop of Next or First links) ends the walk there.
    if (p.IsNull() || !p->IsDictionary() || !m_seenOutlines.insert(ObjectKey(p)).second)
        return CObjectPtr();
    return p;
}

CObjectPtr CExtractor::GetFirstOutline() {
    m_outlines.clear();
    m_seenOutlines.clear();
    CObjectPtr pRoot = GetOutlineRoot(m_pDocument);
    if (pRoot.IsNull())
        return CObjectPtr();
    // The root counts as seen, so a link back to it ends the walk as well.
    m_seenOutlines.insert(ObjectKey(pRoot));
    CObjectPtr pFirst = OutlineLink(pRoot, "First");
    if (!pFirst.IsNull())
        m_outlines.push_back(pFirst);
    return pFirst;
}

// m_outlines is the path from the top-level item to the current one, so its size is the current
// depth; nMaxDepth 1 stays on the top level. The order is first child, then next sibling, then the
// next sibling of the nearest ancestor that has one. With bOpenOnly, kids are entered only below
// an item whose Count is positive.
CObjectPtr CExtractor::GetNextOutline(int nMaxDepth, bool bOpenOnly) {
    if (m_outlines.empty())
        return CObjectPtr();
    CObjectPtr pTop = m_outlines.back();
    const int nDepth = static_cast<int>(m_outlines.size());
    if (nDepth < nMaxDepth && nDepth < kMaxExtractorOutlineDepth) {
        CObjectPtr pCount = Entry(pTop, "Count");
        const bool bOpen = IsInt(pCount) && pCount->GetIntegerValue() > 0;
        if (!bOpenOnly || bOpen) {
            CObjectPtr pChild = OutlineLink(pTop, "First");
            if (!pChild.IsNull()) {
                m_outlines.push_back(pChild);
                return pChild;
            }
        }
    }
    while (!m_outlines.empty()) {
        CObjectPtr pNext = OutlineLink(m_outlines.back(), "Next");
        if (!pNext.IsNull()) {
            // A sibling replaces the last item of the path, so the depth stays the same.
            m_outlines.back() = pNext;
            return pNext;
        }
        m_outlines.pop_back();
    }
    return CObjectPtr();
}

CObjectPtr CExtractor::GetFirstFontDictionary() {
    m_nFont = 0;
    return GetNextFontDictionary();
}

// Numbers whose object can no longer be loaded are skipped, so null means the end of the list
// rather than a gap in it.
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

// The extractor owns the image and destroys it at the next call, at a reset or with itself;
// callers must not delete it or keep it longer.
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

// Writes n in the given numbering style within nMaxLength characters. No style, or an unknown one,
// gives an empty string, so such a label is its prefix alone.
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
        // Letters repeat rather than count in base 26: 1 is A, 26 is Z, 27 is AA, 28 is BB. For
        // 28, m is 27, which gives two letters of index 1.
        const int64_t m = n - 1;
        const int64_t nRepeat = m / 26 + 1;
        // Checked before the string is built, so that a huge number does not allocate a huge
        // string.
        if (nRepeat > static_cast<int64_t>(nMaxLength))
            return std::string();
        s.assign(static_cast<size_t>(nRepeat), static_cast<char>((style == "A" ? 'A' : 'a') + m % 26));
    }
    // All styles write plain ASCII, so the cut cannot split a character.
    if (s.size() > nMaxLength)
        s.resize(nMaxLength);
    return s;
}

// Pages count from 1 here but from 0 in the label tree. The label is the prefix followed by the
// number: for page 8 in a range that starts at key 4 with "St" 1, the offset is 7 - 4 = 3 and the
// number 4. Without a label range for the page the result is empty.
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
        // Four bytes per UTF-16 unit is more than UTF-8 needs (three for a single unit, four for a
        // surrogate pair); the extra byte leaves room for a terminator.
        std::vector<char> out(4 * nUnits + 1);
        const size_t n = nUnits > 0 ? BSE::Utf16ToUtf8(p, nUnits, out.data(), out.size()) : 0;
        // A terminating zero, if the conversion counted one, must not end up between the prefix
        // and the number.
        text.assign(out.data(), n > 0 && out[n - 1] == 0 ? n - 1 : n);
        // Cut at a character boundary.
        if (text.size() > kMaxPageLabelLength) {
            // text[k] is the first byte to be dropped. While it is a continuation byte (10xxxxxx)
            // the cut would fall inside a character, so it moves back to that character's lead
            // byte, which is dropped too.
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
    // The number gets only the room the prefix left, so the whole label stays within the limit.
    const size_t nLeft = text.size() < kMaxPageLabelLength ? kMaxPageLabelLength - text.size() : 0;
    text += FormatLabelNumber(nNumber, szStyle, nLeft);
    return text;
}

CPageExtractor::CPageExtractor(const CObjectPtr& pPage) : CPage(pPage) {}

CPageExtractor::~CPageExtractor() = default;

CAnnotation* CPageExtractor::GetFirstAnnotation() {
    m_nAnnotation = 0;
    return GetNextAnnotation();
}

// Entries without an annotation are skipped. m_pAnnotation follows the annotation last returned
// and is null once the end is reached.
CAnnotation* CPageExtractor::GetNextAnnotation() {
    m_pAnnotation = nullptr;
    const int n = GetAnnotationCount();
    while (m_nAnnotation < n) {
        CAnnotation* p = GetAnnotation(m_nAnnotation++);
        if (p != nullptr) {
            m_pAnnotation = p;
            return p;
        }
    }
    return nullptr;
}

} // namespace PDF
