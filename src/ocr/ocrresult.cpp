/*
 * Implements the elements of an OCR result tree: how they own and copy their data, how barcode
 * names map to type numbers, and how a visitor reaches them. A text fragment owns its text and
 * several per-character arrays whose length is tied to that text, so replacing the text discards
 * them. Three of these arrays are created on first request by their getters. Each concrete element
 * forwards Accept to the matching visitor operation.
 */
#include "ocr/ocrresult.h"

#include <cstring>
#include <new>

#include "ocr/ocrvisitor.h"

namespace TIFF {

namespace {

// The position is the type number less one: "Code11" is 1, "QRCode" 16, "Code32" 34. Inserting or
// reordering names would renumber the types; 0 is kept for none or unknown.
const char* const kBarcodeTypeNames[] = {
    "Code11",      "Code39",         "Code93",      "Code128",     "Codabar",     "Inter2of5",
    "PatchCode",   "EAN8",           "UPCE",        "EAN13",       "UPCA",        "Plus2",
    "Plus5",       "PDF417",         "DataMatrix",  "QRCode",      "Postnet",     "Planet",
    "RM4SCC",      "AustraliaPost",  "IntelligentMail", "Code39Extended", "MicroQRCode", "PharmaCode",
    "UCC128",      "RSS14",          "RSSLimited",  "RSSExpanded", "Indu2of5",    "IATA25",
    "Matrix25",    "Aztec",          "MaxiCode",    "Code32",
};
constexpr int kBarcodeTypeCount = static_cast<int>(sizeof(kBarcodeTypeNames) / sizeof(kBarcodeTypeNames[0]));
static_assert(kBarcodeTypeCount == 34, "34 symbologies");

// Counts units, not characters: a surrogate pair counts as two. Null counts as empty.
size_t MeasureUnits(const unsigned short* sz) {
    size_t n = 0;
    if (sz != nullptr)
        while (sz[n] != 0)
            ++n;
    return n;
}

// Copies raw bytes, so T must be a plain type, and the source must hold at least n entries. Null
// for a null source keeps an array that was never made absent in the copy as well.
template <class T> T* CopyArray(const T* pSource, int32_t n) {
    if (pSource == nullptr || n <= 0)
        return nullptr;
    T* p = new T[static_cast<size_t>(n)];
    std::memcpy(p, pSource, sizeof(T) * static_cast<size_t>(n));
    return p;
}

template <class T> T* NewZeroed(int32_t n) {
    if (n <= 0)
        return nullptr;
    // The trailing parentheses set the entries to zero; without them they would be indeterminate.
    return new T[static_cast<size_t>(n)]();
}

} // namespace

IOcrElement::~IOcrElement() = default;

// Fills the whole target: the text, cut to nUnits - 1 units if need be, then zeros to the end. A
// null text gives all zeros.
void CopyTextCut(unsigned short* pTarget, int nUnits, const unsigned short* szText) {
    if (pTarget == nullptr || nUnits <= 0)
        return;
    size_t n = MeasureUnits(szText);
    const size_t nMax = static_cast<size_t>(nUnits) - 1;
    // With nUnits 4 at most 3 units are kept. If the third is 0xD83D, the first half of a pair,
    // only 2 are kept and the last two places become zero.
    if (n > nMax) {
        n = nMax;
        // Do not keep the first half of a surrogate pair whose second half is cut off.
        if (n > 0 && szText[n - 1] >= 0xD800 && szText[n - 1] <= 0xDBFF)
            --n;
    }
    if (n > 0)
        std::memcpy(pTarget, szText, n * sizeof(unsigned short));
    for (size_t i = n; i < static_cast<size_t>(nUnits); ++i)
        pTarget[i] = 0;
}

int GetBarcodeType(const char* szName) {
    if (szName == nullptr || *szName == 0)
        return 0;
    // The comparison is exact, so letter case matters: "qrcode" gives 0.
    for (int i = 0; i < kBarcodeTypeCount; ++i)
        if (std::strcmp(szName, kBarcodeTypeNames[i]) == 0)
            return i + 1;
    return 0;
}

int GetBarcodeType(const unsigned short* szName) {
    if (szName == nullptr || *szName == 0)
        return 0;
    char name[32];
    size_t n = 0;
    for (; szName[n] != 0; ++n) {
        // The buffer takes up to 31 ASCII units and the zero. Anything longer or outside ASCII
        // gives 0 at once, which loses nothing, as the names in the table are all shorter and pure
        // ASCII.
        if (n + 1 >= sizeof(name) || szName[n] > 0x7F)
            return 0;
        name[n] = static_cast<char>(szName[n]);
    }
    name[n] = 0;
    return GetBarcodeType(name);
}

const char* GetBarcodeTypeName(int iType) {
    // The inverse of GetBarcodeType; null for 0 and for numbers above 34.
    if (iType < 1 || iType > kBarcodeTypeCount)
        return nullptr;
    return kBarcodeTypeNames[iType - 1];
}

COCRResult::COCRResult() = default;
COCRResult::~COCRResult() { Clear(); }

// Returns the result to an empty state for reuse; the destructor takes the same path.
void COCRResult::Clear() {
    RemoveAll();
    m_bBlankPage = false;
    m_sPluginName.Clear();
    m_sPluginVersion.Clear();
    m_sEngineVersion.Clear();
}

COcrHeader::~COcrHeader() = default;
COcrFooter::~COcrFooter() = default;
COcrPageSection::~COcrPageSection() = default;
COcrArtifact::~COcrArtifact() = default;
COcrIncut::~COcrIncut() = default;
COcrIncutGroup::~COcrIncutGroup() = default;
COcrFootnote::~COcrFootnote() = default;
COcrCaption::~COcrCaption() = default;
COcrPicture::~COcrPicture() = default;
COcrTable::~COcrTable() = default;
COcrTableCell::~COcrTableCell() = default;
COcrTableRow::~COcrTableRow() = default;
COcrText::~COcrText() = default;
COcrListItem::~COcrListItem() = default;
COcrList::~COcrList() = default;
COcrParagraph::~COcrParagraph() = default;
COcrHeading::~COcrHeading() = default;
COcrWord::~COcrWord() = default;

COcrBarcode::~COcrBarcode() { delete[] m_pData; }

// A negative length means that szData ends with a zero, which is then searched for. The old data
// is freed first, so szData must not point into it. Null leaves no data, whereas length 0 gives an
// empty, terminated text.
void COcrBarcode::SetData(const unsigned short* szData, int64_t nLength) {
    delete[] m_pData;
    // Cleared before the allocation: if that throws, the destructor must not free the old data a
    // second time.
    m_pData = nullptr;
    if (szData == nullptr)
        return;
    const size_t n = nLength < 0 ? MeasureUnits(szData) : static_cast<size_t>(nLength);
    unsigned short* p = new unsigned short[n + 1];
    if (n > 0)
        std::memcpy(p, szData, n * sizeof(unsigned short));
    p[n] = 0;
    m_pData = p;
}

COcrTextFragment::COcrTextFragment() = default;

// Makes a deep copy: the new fragment shares no memory with the other one.
COcrTextFragment::COcrTextFragment(const COcrTextFragment& other)
    : IOcrElement(), COcrBlock(other), IOcrParagraphElement() {
    m_dFontSize = other.m_dFontSize;
    std::memcpy(m_szFontName, other.m_szFontName, sizeof(m_szFontName));
    m_iFontFamily = other.m_iFontFamily;
    m_nFontStyles = other.m_nFontStyles;
    m_iBaseline = other.m_iBaseline;
    m_iRotation = other.m_iRotation;
    std::memcpy(m_szLocale, other.m_szLocale, sizeof(m_szLocale));
    // The length is fixed before anything is allocated, because it sizes the text and all six
    // arrays. A negative one counts as 0.
    m_nLength = other.m_nLength < 0 ? 0 : other.m_nLength;
    try {
        if (other.m_pText != nullptr) {
            // One unit more than the length, for the terminating zero, which is written here and
            // not copied.
            m_pText = new unsigned short[static_cast<size_t>(m_nLength) + 1];
            std::memcpy(m_pText, other.m_pText, sizeof(unsigned short) * static_cast<size_t>(m_nLength));
            m_pText[m_nLength] = 0;
        }
        m_pCharLeft = CopyArray(other.m_pCharLeft, m_nLength);
        m_pCharRight = CopyArray(other.m_pCharRight, m_nLength);
        m_pExtra1 = CopyArray(other.m_pExtra1, m_nLength);
        m_pExtra2 = CopyArray(other.m_pExtra2, m_nLength);
        m_pExtra3 = CopyArray(other.m_pExtra3, m_nLength);
        m_pCharFlags = CopyArray(other.m_pCharFlags, m_nLength);
    } catch (...) {
        // A constructor that throws gets no destructor call, so whatever was allocated up to that
        // point is freed here. This relies on the pointers not yet reached being null.
        delete[] m_pText;
        FreeArrays();
        throw;
    }
}

COcrTextFragment::~COcrTextFragment() {
    delete[] m_pText;
    FreeArrays();
}

// Leaves the text alone. The pointers are nulled so that a getter can make a new array and a later
// call does not free twice.
void COcrTextFragment::FreeArrays() {
    delete[] m_pCharLeft;
    delete[] m_pCharRight;
    delete[] m_pExtra1;
    delete[] m_pExtra2;
    delete[] m_pExtra3;
    delete[] m_pCharFlags;
    m_pCharLeft = m_pCharRight = m_pExtra1 = m_pExtra2 = nullptr;
    m_pExtra3 = nullptr;
    m_pCharFlags = nullptr;
}

// The per-character arrays go with the old text, as their entries describe its characters.
// Pointers obtained from the getters are invalid after this call, and szText must not point into
// the fragment's current text.
void COcrTextFragment::SetText(const unsigned short* szText, int64_t nLength) {
    FreeArrays();
    delete[] m_pText;
    m_pText = nullptr;
    m_nLength = 0;
    if (szText == nullptr)
        return;
    size_t n = nLength < 0 ? MeasureUnits(szText) : static_cast<size_t>(nLength);
    // The cap of 2147483646 units keeps the length within int32_t, even with the terminating zero
    // counted; longer text is cut.
    if (n > 0x7FFFFFFE)
        n = 0x7FFFFFFE;
    m_pText = new unsigned short[n + 1];
    if (n > 0)
        std::memcpy(m_pText, szText, n * sizeof(unsigned short));
    m_pText[n] = 0;
    m_nLength = static_cast<int32_t>(n);
}

void COcrTextFragment::SetFontName(const unsigned short* szName) { CopyTextCut(m_szFontName, kFontNameUnits, szName); }
void COcrTextFragment::SetLocale(const unsigned short* szLocale) { CopyTextCut(m_szLocale, kLocaleUnits, szLocale); }

// The array is made on first use, with one zeroed entry per unit of the text, so the text has to
// be set before. With an empty text the result is null. The two getters below work alike.
int32_t* COcrTextFragment::GetCharLeft() {
    if (m_pCharLeft == nullptr)
        m_pCharLeft = NewZeroed<int32_t>(m_nLength);
    return m_pCharLeft;
}
int32_t* COcrTextFragment::GetCharRight() {
    if (m_pCharRight == nullptr)
        m_pCharRight = NewZeroed<int32_t>(m_nLength);
    return m_pCharRight;
}
uint32_t* COcrTextFragment::GetCharFlags() {
    if (m_pCharFlags == nullptr)
        m_pCharFlags = NewZeroed<uint32_t>(m_nLength);
    return m_pCharFlags;
}

// Double dispatch: each class reaches the visitor operation of its own class.
void COCRResult::Accept(IOcrVisitor& v) { v.VisitResult(*this); }
// Only the element itself is handed over; going on to its children is not done here. A class that
// lacked its own Accept would be visited as its base class or remain abstract.
void COcrHeader::Accept(IOcrVisitor& v) { v.VisitHeader(*this); }
void COcrFooter::Accept(IOcrVisitor& v) { v.VisitFooter(*this); }
void COcrPageSection::Accept(IOcrVisitor& v) { v.VisitPageSection(*this); }
void COcrArtifact::Accept(IOcrVisitor& v) { v.VisitArtifact(*this); }
void COcrIncutGroup::Accept(IOcrVisitor& v) { v.VisitIncutGroup(*this); }
void COcrIncut::Accept(IOcrVisitor& v) { v.VisitIncut(*this); }
void COcrFootnote::Accept(IOcrVisitor& v) { v.VisitFootnote(*this); }
void COcrPicture::Accept(IOcrVisitor& v) { v.VisitPicture(*this); }
void COcrBarcode::Accept(IOcrVisitor& v) { v.VisitBarcode(*this); }
void COcrTable::Accept(IOcrVisitor& v) { v.VisitTable(*this); }
void COcrTableRow::Accept(IOcrVisitor& v) { v.VisitTableRow(*this); }
void COcrTableCell::Accept(IOcrVisitor& v) { v.VisitTableCell(*this); }
void COcrCaption::Accept(IOcrVisitor& v) { v.VisitCaption(*this); }
void COcrText::Accept(IOcrVisitor& v) { v.VisitText(*this); }
void COcrList::Accept(IOcrVisitor& v) { v.VisitList(*this); }
void COcrListItem::Accept(IOcrVisitor& v) { v.VisitListItem(*this); }
void COcrHeading::Accept(IOcrVisitor& v) { v.VisitHeading(*this); }
void COcrParagraph::Accept(IOcrVisitor& v) { v.VisitParagraph(*this); }
void COcrWord::Accept(IOcrVisitor& v) { v.VisitWord(*this); }
void COcrTextFragment::Accept(IOcrVisitor& v) { v.VisitTextFragment(*this); }

} // namespace TIFF
