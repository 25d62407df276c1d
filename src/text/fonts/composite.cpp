// Type 0 fonts and their descendant CIDFonts.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/text.h"
#include "base/trace.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/document/document.h"
#include "pdf/objects/name.h"
#include "pdf/objects/values.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"
#include "text/fonts/fontdetail.h"

namespace PDF {

using namespace FontDetail;

namespace {

// CIDs are 16-bit; a /CIDToGIDMap is read for at most this many.
constexpr int kMaxCIDs = 0x10000;

// Keeps the low 16 bits, so values outside the CID range wrap and are not rejected: 0x10005
// becomes 5 and -1 becomes 0xFFFF. The step through an unsigned type makes this well defined for
// negative values.
unsigned short Cid16(std::int64_t v) {
    return static_cast<unsigned short>(static_cast<std::uint64_t>(v) & 0xFFFF);
}

// Inserts [first, last] with a value into a range table: the first overlapping entry gives
// way (grows for an equal value, is cut, split or replaced otherwise). A bitmap of the CIDs ever
// covered lets a range over new CIDs be appended without a scan; the scans of one table are
// bounded (kMaxScanWork entry comparisons), past that ranges are appended as they come (traced
// once), so that hostile arrays cannot make reading quadratic.
template <class TEntry> class CRangeTable {
public:
    // The limit is 16,777,216 comparisons, added up over all Insert calls on one table object.
    static constexpr std::int64_t kMaxScanWork = std::int64_t(1) << 24;

    // Writes straight into the caller's vector, which must outlive this object. The vector should
    // be empty at the start, because the bitmap (1024 words, one bit per CID) begins clear and
    // knows nothing of earlier entries.
    explicit CRangeTable(std::vector<TEntry>& entries) : m_entries(entries), m_covered(0x10000 / 64, 0) {}

    template <class TEqual> void Insert(TEntry add, TEqual equal) {
        // Catches reversed ranges and those that wrapped in Cid16: 65530 to 65540 arrives as 65530
        // to 4 and is dropped.
        if (add.m_nLast < add.m_nFirst)
            return;
        // Bits are set for everything stored and never cleared, so a range whose bits are all
        // clear cannot overlap an entry and needs no scan.
        if (!IsCovered(add.m_nFirst, add.m_nLast) || m_nWork > kMaxScanWork) {
            if (m_nWork > kMaxScanWork && !m_bTraced) {
                m_bTraced = true;
                BSE_TRACE("E", kFontComponent, "Too many overlapping width ranges; later ones are not resolved.");
            }
            Append(add);
            return;
        }
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            ++m_nWork;
            TEntry& e = m_entries[i];
            if (!(add.m_nLast >= e.m_nFirst && add.m_nFirst <= e.m_nLast))
                continue;
            // With equal values the entry grows to the union: 10 to 20 and 15 to 30 become 10 to
            // 30.
            if (equal(e, add)) {
                e.m_nFirst = std::min(e.m_nFirst, add.m_nFirst);
                e.m_nLast = std::max(e.m_nLast, add.m_nLast);
                Cover(e.m_nFirst, e.m_nLast);
                return;
            }
            // The new range lies strictly inside the entry. Putting 14 to 16 into 10 to 20 leaves
            // 10 to 13 and appends 17 to 20 and 14 to 16. The strict comparisons keep the +1 and
            // -1 within 16 bits.
            if (e.m_nFirst < add.m_nFirst && add.m_nLast < e.m_nLast) {
                // The tail is copied and the entry cut before the first Append, because push_back
                // may move the vector's storage and leave e dangling.
                TEntry tail = e;
                tail.m_nFirst = static_cast<unsigned short>(add.m_nLast + 1);
                e.m_nLast = static_cast<unsigned short>(add.m_nFirst - 1);
                Append(tail);
                Append(add);
            } else if (e.m_nFirst < add.m_nFirst) {
                // The new range runs to the entry's end or past it: 15 to 25 cuts 10 to 20 down to
                // 10 to 14.
                e.m_nLast = static_cast<unsigned short>(add.m_nFirst - 1);
                Append(add);
            } else if (add.m_nLast >= e.m_nLast) {
                // The entry is swallowed whole and its slot reused. Cover is called here because
                // nothing is appended, yet the new range may reach past the old one.
                e = add;
                Cover(add.m_nFirst, add.m_nLast);
            } else {
                // Only the front of the entry is overlaid: 10 to 12 cuts 10 to 20 down to 13 to
                // 20.
                e.m_nFirst = static_cast<unsigned short>(add.m_nLast + 1);
                Append(add);
            }
            return;
        }
        Append(add);
    }

private:
    void Append(const TEntry& add) {
        m_entries.push_back(add);
        Cover(add.m_nFirst, add.m_nLast);
    }
    void Cover(unsigned int first, unsigned int last) {
        // The counter is wider than a CID, so a range ending at 65535 still terminates. Whole
        // words are set at once: for 60 to 130, the bits 60 to 63 go singly, 64 to 127 as one
        // word, and 128 to 130 singly.
        for (unsigned int c = first; c <= last;) {
            if ((c & 63) == 0 && c + 63 <= last) {
                m_covered[c >> 6] = ~std::uint64_t(0);
                c += 64;
            } else {
                m_covered[c >> 6] |= std::uint64_t(1) << (c & 63);
                ++c;
            }
        }
    }
    // True as soon as one CID of the range has been covered, not only when all of them have.
    bool IsCovered(unsigned int first, unsigned int last) const {
        for (unsigned int c = first; c <= last;) {
            if ((c & 63) == 0 && c + 63 <= last) {
                if (m_covered[c >> 6] != 0)
                    return true;
                c += 64;
            } else {
                if (m_covered[c >> 6] & (std::uint64_t(1) << (c & 63)))
                    return true;
                ++c;
            }
        }
        return false;
    }

    std::vector<TEntry>& m_entries;
    std::vector<std::uint64_t> m_covered;
    std::int64_t m_nWork = 0;
    bool m_bTraced = false;
};

// Binary search, so the entries must be sorted by first CID. CRangeTable appends in order of
// arrival, which is why both loaders sort after their last Insert. The answer points into the
// vector and is valid only while that is unchanged. A CID outside 0 to 0xFFFF gives null.
template <class TEntry> const TEntry* FindRange(const std::vector<TEntry>& entries, int nCID) {
    if (nCID < 0 || nCID > 0xFFFF || entries.empty())
        return nullptr;
    int lo = 0, hi = static_cast<int>(entries.size()) - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const TEntry& e = entries[static_cast<std::size_t>(mid)];
        if (nCID < e.m_nFirst)
            hi = mid - 1;
        else if (nCID <= e.m_nLast)
            return &e;
        else
            lo = mid + 1;
    }
    return nullptr;
}

} // namespace

// CType0Font -------------------------------------------------------------------------------

CType0Font::~CType0Font() {
    // The encoding is owned here, as GetEncoding creates it. The descendant is not deleted, since
    // it was obtained from the document.
    DeleteReadMap();
    delete m_pEncoding;
}

// Only success is cached: while no descendant is found, each call reads the dictionary again and
// answers null. The methods below that forward to the descendant therefore all have to handle
// null.
CCIDFont* CType0Font::GetDescendantFont() {
    if (m_pDescendant != nullptr)
        return m_pDescendant;
    CObjectPtr pDescendants = Entry(GetObject(), "DescendantFonts");
    if (pDescendants.IsNull() || !pDescendants->IsArray() || pDescendants->GetSize() < 1 || m_pDocument == nullptr)
        return nullptr;
    CObjectPtr pFirst = pDescendants[0];
    if (pFirst.IsNull())
        return nullptr;
    // A descendant that is itself a Type 0 font (a CIDFont that only carries a stray
    // DescendantFonts is none) would lead back here: the document makes it no CIDFont.
    m_pDescendant = dynamic_cast<CCIDFont*>(m_pDocument->GetFont(pFirst));
    return m_pDescendant;
}

// The number goes to the descendant as it is and is looked up there as a CID; no mapping through
// the encoding takes place here.
double CType0Font::GetWidth(int nCode) {
    CCIDFont* p = GetDescendantFont();
    return p != nullptr ? p->GetWidth(nCode) : 0;
}

double CType0Font::GetVerticalWidth(int nCID) {
    CCIDFont* p = GetDescendantFont();
    return p != nullptr ? p->GetVerticalWidth(nCID) : 0;
}

const SVerticalMetrics* CType0Font::GetVerticalMetrics(int nCID) {
    CCIDFont* p = GetDescendantFont();
    return p != nullptr ? p->GetVerticalMetrics(nCID) : nullptr;
}

int CType0Font::GetFontType() {
    CCIDFont* p = GetDescendantFont();
    return p != nullptr ? p->GetFontType() : 0;
}

const char* CType0Font::GetBaseFontName() {
    CCIDFont* p = GetDescendantFont();
    return p != nullptr ? p->GetBaseFontName() : CFont::GetBaseFontName();
}

CFontDescriptor* CType0Font::GetFontDescriptor() {
    CCIDFont* p = GetDescendantFont();
    return p != nullptr ? p->GetFontDescriptor() : nullptr;
}

const unsigned short* CType0Font::GetGlyphMap() {
    CCIDFont* p = GetDescendantFont();
    return p != nullptr ? p->GetGlyphMap() : nullptr;
}

CEncoding* CType0Font::GetEncoding() {
    if (m_pEncoding != nullptr)
        return m_pEncoding;
    // The font's own /Encoding comes first; if no encoding can be made from it, Identity-H stands
    // in.
    CEncoding* p = CEncoding::CreateFromObject(Entry(GetObject(), "Encoding"), this, true);
    if (p == nullptr)
        p = CEncoding::Create("Identity-H", true);
    // Stored before the descendant is asked for, so a call that came back here meanwhile would get
    // this object and not create a second one.
    m_pEncoding = p;
    if (p != nullptr) {
        if (CCIDFont* pDescendant = GetDescendantFont()) {
            // The descendant's CIDSystemInfo takes precedence; this font's own is read only when
            // that is missing.
            CObjectPtr pInfo = Entry(pDescendant->GetObject(), "CIDSystemInfo");
            if (pInfo.IsNull())
                pInfo = Entry(GetObject(), "CIDSystemInfo");
            CObjectPtr pOrdering = Entry(pInfo, "Ordering");
            if (!pOrdering.IsNull() && pOrdering->IsString()) {
                const CString& ordering = pOrdering->GetStringValue();
                // Copied by length, which also supplies the terminator that c_str needs.
                std::string text(reinterpret_cast<const char*>(ordering.GetData()),
                                 static_cast<std::size_t>(ordering.GetLength()));
                p->SetUnicodeTable(text.c_str());
            }
        }
    }
    return m_pEncoding;
}

const IToUnicode* CType0Font::GetToUnicode() {
    return ReadToUnicode();
}

CToUnicode* CType0Font::GetOrCreateToUnicode() {
    return MakeToUnicode();
}

void CType0Font::ReleaseToUnicode() { ReleaseReadToUnicode(); }

// Tries three readings of the base font name and caches the first that works: as UTF-8, as codes
// of this font's encoding turned into CIDs and then Unicode, and last through DecodeName.
const unsigned short* CType0Font::GetName() {
    if (m_pName != nullptr)
        return m_pName;
    const char* sz = GetBaseFontName();
    if (SetNameFromUtf8(sz))
        return CachedName();
    CEncoding* pEncoding = GetEncoding();
    if (pEncoding == nullptr)
        return CachedName();
    const auto* bytes = reinterpret_cast<const unsigned char*>(sz);
    const std::size_t n = std::strlen(sz);
    std::vector<unsigned short> units;
    bool bDecoded = true;
    for (std::size_t i = 0; i < n && bDecoded; ++i) {
        // Each byte is tried as a one-byte code first and joined with the next only if that gives
        // no CID (-1 or 0xFFFF). Bytes 0x82 0xA0 are then looked up as 0x82A0. A lead byte at the
        // very end fails the decoding.
        int cid = pEncoding->GetCIDFromCode1(bytes[i]);
        if (cid == -1 || cid == 0xFFFF) {
            if (i + 1 >= n) {
                bDecoded = false;
                break;
            }
            cid = pEncoding->GetCIDFromCode2(static_cast<unsigned short>(bytes[i] * 256 + bytes[i + 1]));
            ++i;
            if (cid == -1 || cid == 0xFFFF) {
                bDecoded = false;
                break;
            }
        }
        unsigned short u[2] = {};
        // A CID has to give exactly one nonzero unit; otherwise the whole name is given up, not
        // just this character.
        if (pEncoding->GetUnicode(static_cast<unsigned short>(cid), u, 2) != 1 || u[0] == 0)
            bDecoded = false;
        else
            units.push_back(u[0]);
    }
    if (!bDecoded) {
        // Discards what was decoded so far, so the name never mixes two readings. The buffer is
        // zero-filled and then cut to the length of the text found in it.
        units.assign(n * 2 + 2, 0);
        DecodeName(units.data(), units.size(), sz);
        units.resize(BSE::StrLenU16(units.data()));
    }
    // Both ways leave units without a terminator, which is added here for SetName.
    units.push_back(0);
    return SetName(units.data());
}

// A negative m_nCodeCount means not yet known. The descendant's count is preferred; if it is 0,
// the base class supplies one, and the descendant is grown to it so that both objects accept the
// same codes.
int CType0Font::GetCodeCount() {
    if (m_nCodeCount >= 0)
        return m_nCodeCount;
    CCIDFont* p = GetDescendantFont();
    int n = p != nullptr ? p->GetCodeCount() : 0;
    if (n == 0) {
        m_nCodeCount = -1;
        n = CFont::GetCodeCount();
        if (p != nullptr && n > 0)
            p->ResizeCodes(0, n);
    }
    m_nCodeCount = n;
    return n;
}

void CType0Font::SetCodeWidth(int nCode, double dWidth) {
    // Called for its side effect: it may grow the descendant, whose width array should be created
    // only after that. GetWidths below does the same.
    GetCodeCount();
    if (CCIDFont* p = GetDescendantFont())
        p->SetCodeWidth(nCode, dWidth);
}

const double* CType0Font::GetWidths() {
    GetCodeCount();
    CCIDFont* p = GetDescendantFont();
    return p != nullptr ? p->GetWidths() : nullptr;
}

// Both objects keep a code count, so both are resized.
void CType0Font::ResizeCodes(int nOld, int nNew) {
    if (CCIDFont* p = GetDescendantFont())
        p->ResizeCodes(nOld, nNew);
    CFont::ResizeCodes(nOld, nNew);
}

// Takes the first usable source: the width of the code that maps to a space, the descendant's
// average, 1000 for a nonzero writing mode, and finally 600 for fixed pitch or 278 otherwise. A
// width of 0 counts as unusable at the first two steps.
double CType0Font::GetAverageWidth() {
    const IToUnicode* pToUnicode = GetToUnicode();
    const int code = pToUnicode != nullptr ? pToUnicode->GetCode(0x20) : -1;
    if (code > 0) {
        const double w = GetWidth(code);
        if (w != 0)
            return w;
    }
    if (CCIDFont* p = GetDescendantFont()) {
        // The result is kept in the descendant, so its W array is walked only once for this
        // purpose.
        if (!p->m_bAverageWidthKnown) {
            p->m_dAverageWidth = p->GetAverageWidth();
            p->m_bAverageWidthKnown = true;
        }
        if (p->m_dAverageWidth != 0)
            return p->m_dAverageWidth;
    }
    CEncoding* pEncoding = GetEncoding();
    if (pEncoding != nullptr && pEncoding->GetWMode() != 0)
        return 1000;
    return (CFontDescriptor::GetFlags(GetFontDescriptor()) & eFontFixedPitch) ? 600 : 278;
}

// CCIDFont ---------------------------------------------------------------------------------

CCIDFont::~CCIDFont() {
    // The array comes from malloc or realloc, so it must be released with free and not delete.
    std::free(m_pWidthsCache);
}

void CCIDFont::LoadWidths() {
    if (m_bWidthsLoaded)
        return;
    // Set before reading, so an array that breaks off early is not read again on each lookup.
    m_bWidthsLoaded = true;
    CObject* pDict = GetObject();
    m_dDefaultWidth = RealOf(Entry(pDict, "DW"), 1000);
    CObjectPtr pW = Entry(pDict, "W");
    if (!pW.IsNull() && pW->IsArray()) {
        auto equal = [](const SWidthEntry& a, const SWidthEntry& b) { return a.m_dWidth == b.m_dWidth; };
        CRangeTable<SWidthEntry> table(m_widths);
        const int n = pW->GetSize();
        for (int i = 0; i < n;) {
            // An entry that does not read as one (a first CID that is no integer, followed by
            // neither a last CID nor an array) ends the reading, as it ends viewers'.
            CObjectPtr pFirst = pW[i];
            CObjectPtr pNext = pW[i + 1];
            if (pFirst.IsNull() || !pFirst->IsInteger() || pNext.IsNull() ||
                !(pNext->IsArray() || pNext->IsInteger()))
                break;
            // W mixes two forms. In [1 [500 600] 10 20 700] the first gives CID 1 width 500 and
            // CID 2 width 600, and the second gives CIDs 10 to 20 width 700. The step is two
            // elements for a list and three for a range.
            if (pNext->IsArray()) {
                const std::int64_t c = IntOf(pW[i]);
                // More widths than there are CIDs would only wrap round to CIDs already set.
                const int m = std::min(pNext->GetSize(), kMaxCIDs);
                for (int j = 0; j < m; ++j) {
                    const unsigned short cid = Cid16(c + j);
                    table.Insert(SWidthEntry{cid, cid, RealOf(pNext[j], 0)}, equal);
                }
                i += 2;
            } else {
                table.Insert(SWidthEntry{Cid16(IntOf(pW[i])), Cid16(IntOf(pNext)), RealOf(pW[i + 2], 0)}, equal);
                i += 3;
            }
        }
    }
    // FindRange needs this order; the insertions leave the ranges as they came.
    std::stable_sort(m_widths.begin(), m_widths.end(),
                     [](const SWidthEntry& a, const SWidthEntry& b) { return a.m_nFirst < b.m_nFirst; });
}

void CCIDFont::LoadVertical() {
    if (m_pVertical != nullptr)
        return;
    // The pointer doubles as the "loaded" flag, so missing or empty arrays are also read only
    // once.
    m_pVertical = std::make_unique<SVertical>();
    CObject* pDict = GetObject();
    CObjectPtr pDW2 = Entry(pDict, "DW2");
    if (!pDW2.IsNull() && pDW2->IsArray()) {
        m_pVertical->m_default.m_dVy = RealOf(pDW2[0], 880);
        m_pVertical->m_default.m_dW1y = RealOf(pDW2[1], -1000);
        // Only a placeholder: GetVerticalMetrics puts half the glyph's width in its place for each
        // answer.
        m_pVertical->m_default.m_dVx = 0;
    }
    CObjectPtr pW2 = Entry(pDict, "W2");
    if (!pW2.IsNull() && pW2->IsArray()) {
        // All three numbers have to agree before two overlapping ranges may be merged.
        auto equal = [](const SVerticalEntry& a, const SVerticalEntry& b) {
            return a.m_metrics.m_dW1y == b.m_metrics.m_dW1y && a.m_metrics.m_dVx == b.m_metrics.m_dVx &&
                   a.m_metrics.m_dVy == b.m_metrics.m_dVy;
        };
        CRangeTable<SVerticalEntry> table(m_pVertical->m_entries);
        const int n = pW2->GetSize();
        for (int i = 0; i < n;) {
            CObjectPtr pNext = pW2[i + 1];
            if (!pNext.IsNull() && pNext->IsArray()) {
                const std::int64_t c = IntOf(pW2[i]);
                const int m = std::min(pNext->GetSize(), 3 * kMaxCIDs);
                // Three numbers belong to each CID, so the cap is 196608 elements. A last group
                // cut short still makes an entry: with four numbers, k takes the values 0 and 1.
                for (int k = 0; 3 * k < m; ++k) {
                    const unsigned short cid = Cid16(c + k);
                    table.Insert(SVerticalEntry{cid, cid,
                                               {RealOf(pNext[3 * k], 0), RealOf(pNext[3 * k + 1], 0),
                                                RealOf(pNext[3 * k + 2], 0)}},
                                equal);
                }
                i += 2;
            } else {
                // The range form has five elements: first CID, last CID and the three numbers for
                // all of them.
                table.Insert(SVerticalEntry{Cid16(IntOf(pW2[i])), Cid16(IntOf(pNext)),
                                           {RealOf(pW2[i + 2], 0), RealOf(pW2[i + 3], 0), RealOf(pW2[i + 4], 0)}},
                            equal);
                i += 5;
            }
        }
    }
    std::stable_sort(m_pVertical->m_entries.begin(), m_pVertical->m_entries.end(),
                     [](const SVerticalEntry& a, const SVerticalEntry& b) { return a.m_nFirst < b.m_nFirst; });
}

const std::vector<CCIDFont::SWidthEntry>& CCIDFont::GetWidthEntries() {
    LoadWidths();
    return m_widths;
}

const std::vector<CCIDFont::SVerticalEntry>& CCIDFont::GetVerticalEntries() {
    LoadVertical();
    return m_pVertical->m_entries;
}

double CCIDFont::GetWidth(int nCID) {
    // Once the array exists it takes precedence, which is how widths set by SetCodeWidth become
    // visible. Codes beyond the count still go to the ranges and then to the default width.
    if (m_pWidthsCache != nullptr && nCID >= 0 && nCID < GetCodeCount())
        return m_pWidthsCache[nCID];
    LoadWidths();
    const SWidthEntry* e = FindRange(m_widths, nCID);
    return e != nullptr ? e->m_dWidth : m_dDefaultWidth;
}

// A CID with an entry of its own gets a pointer to that entry. Any other gets the shared m_answer,
// which the next such call overwrites, so callers must copy it if they need two at once. A glyph
// of width 600 without an entry gets 300 as m_dVx.
const SVerticalMetrics* CCIDFont::GetVerticalMetrics(int nCID) {
    LoadVertical();
    if (const SVerticalEntry* e = FindRange(m_pVertical->m_entries, nCID))
        return &e->m_metrics;
    SVerticalMetrics& answer = m_pVertical->m_answer;
    answer = m_pVertical->m_default;
    answer.m_dVx = GetWidth(nCID) / 2;
    return &answer;
}

double CCIDFont::GetVerticalWidth(int nCID) {
    LoadVertical();
    const SVerticalEntry* e = FindRange(m_pVertical->m_entries, nCID);
    return e != nullptr ? e->m_metrics.m_dW1y : m_pVertical->m_default.m_dW1y;
}

const double* CCIDFont::GetWidths() {
    if (m_pWidthsCache == nullptr) {
        const int n = GetCodeCount();
        // At least one element is requested, because malloc may answer null for zero bytes and
        // that would be taken for a failure.
        auto* p = static_cast<double*>(std::malloc(sizeof(double) * static_cast<std::size_t>(n > 0 ? n : 1)));
        if (p == nullptr)
            throw BSE::GetOutOfMemoryError();
        for (int i = 0; i < n; ++i)
            p[i] = GetWidth(i);
        // The member is set only after the loop: GetWidth reads the ranges as long as it is null,
        // and would otherwise return elements not yet filled.
        m_pWidthsCache = p;
        m_nWidthsCacheCount = n > 0 ? n : 0;
    }
    return m_pWidthsCache;
}

void CCIDFont::SetCodeWidth(int nCode, double dWidth) {
    // Forces the array into being, since a changed width lives only there; the ranges read from
    // the file stay as they are. Codes outside the array are ignored.
    GetWidths();
    if (m_pWidthsCache != nullptr && nCode >= 0 && nCode < m_nWidthsCacheCount)
        m_pWidthsCache[nCode] = dWidth;
}

CFontDescriptor* CCIDFont::GetFontDescriptor() {
    if (GetCachedFontDescriptor() == nullptr)
        CacheFontDescriptor(Entry(GetObject(), "FontDescriptor"));
    return GetCachedFontDescriptor();
}

int CCIDFont::GetCodeCount() {
    // The count is a by-product of building the glyph map.
    if (m_nCodeCount < 0)
        GetGlyphMap();
    return m_nCodeCount < 0 ? 0 : m_nCodeCount;
}

// Settles the glyph map and the code count together. Null is a valid result and means that there
// is no table; GetCodeCount can still be above 0 then.
const unsigned short* CCIDFont::GetGlyphMap() {
    if (m_bGlyphMapKnown)
        return m_pGlyphMap;
    // Flag and zero count are set first, so each early return below leaves a settled state that is
    // not tried again.
    m_bGlyphMapKnown = true;
    m_nCodeCount = 0;
    CFontProgram* pProgram = GetFontProgram();
    CObjectPtr pMap = Entry(GetObject(), "CIDToGIDMap");
    // Only a stream holds a table. Any other value, such as a name, falls through to the font
    // program below.
    if (!pMap.IsNull() && pMap->IsStream()) {
        BSE::CObjectPtr<IByteStream> pData(pMap->OnGetDecodedStream());
        if (pData.IsNull() || !pData->IsValid())
            return nullptr;
        // Read at most two bytes per CID of the 16-bit CID space.
        std::vector<unsigned char> bytes;
        bytes.reserve(4096);
        unsigned char chunk[8192];
        // Stops at 131072 bytes, two for each of the 65536 CIDs, however long the stream is.
        while (bytes.size() < 2u * kMaxCIDs) {
            const std::size_t want = std::min<std::size_t>(sizeof chunk, 2u * kMaxCIDs - bytes.size());
            const std::size_t got = pData->Read(chunk, want);
            if (got == 0)
                break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        // Without a font program there is no glyph count to test against, so every number below
        // 65535 is accepted.
        int limit = 65535;
        const unsigned short* table = nullptr;
        int tableSize = 0;
        if (pProgram != nullptr) {
            limit = pProgram->GetGlyphCount();
            // For this outline format the numbers in the stream are treated as codes and go
            // through the program's own table before the limit is tested.
            if (pProgram->GetOutlineFormat() == 3) {
                tableSize = pProgram->GetCodeCount(false);
                table = pProgram->GetCodeToGlyphMap(tableSize, IsSymbolic(), nullptr);
            }
        }
        // An odd last byte is dropped: five bytes describe two CIDs.
        const int count = static_cast<int>(bytes.size() / 2);
        if (count > 0) {
            m_pGlyphMap = new unsigned short[static_cast<std::size_t>(count)];
            for (int cid = 0; cid < count; ++cid) {
                // High byte first: 0x01 0x2C is 300. A result at or past the limit becomes glyph
                // 0, so the map never names a glyph the program lacks.
                int g = bytes[2 * static_cast<std::size_t>(cid)] << 8 | bytes[2 * static_cast<std::size_t>(cid) + 1];
                if (table != nullptr && g < tableSize)
                    g = table[g];
                m_pGlyphMap[cid] = static_cast<unsigned short>(g < limit ? g : 0);
            }
        }
        m_nCodeCount = count;
        return m_pGlyphMap;
    }
    if (pProgram == nullptr)
        return nullptr;
    const int n = pProgram->GetCodeCount(false);
    m_nCodeCount = n < 0 ? 0 : n;
    // Without a stream only this outline format gets a map; for others the answer is null while
    // the count stays set.
    if (pProgram->GetOutlineFormat() == 3 && n > 0) {
        const unsigned short* table = pProgram->GetCodeToGlyphMap(n, IsSymbolic(), nullptr);
        if (table != nullptr) {
            // Copied because this object owns m_pGlyphMap and ResizeCodes releases it with
            // delete[].
            m_pGlyphMap = new unsigned short[static_cast<std::size_t>(n)];
            std::memcpy(m_pGlyphMap, table, sizeof(unsigned short) * static_cast<std::size_t>(n));
        }
    }
    return m_pGlyphMap;
}

void CCIDFont::ResizeCodes(int nOld, int nNew) {
    if (nNew > nOld) {
        // The glyph map's real length comes from the current count and not from nOld, as
        // CType0Font::GetCodeCount passes 0 for nOld.
        const int nPresent = m_nCodeCount < 0 ? 0 : m_nCodeCount;
        if (m_pWidthsCache != nullptr) {
            // On failure the old array is untouched and still held by the member; on success the
            // old pointer is no longer valid.
            auto* p = static_cast<double*>(std::realloc(m_pWidthsCache, sizeof(double) * static_cast<std::size_t>(nNew)));
            if (p == nullptr)
                throw BSE::GetOutOfMemoryError();
            m_pWidthsCache = nullptr; // GetWidth below must read the ranges
            for (int i = std::max(nOld, 0); i < nNew; ++i)
                p[i] = GetWidth(i);
            m_pWidthsCache = p;
            m_nWidthsCacheCount = nNew;
        }
        if (m_pGlyphMap != nullptr && nPresent < nNew) {
            auto* p = new unsigned short[static_cast<std::size_t>(nNew)];
            std::memcpy(p, m_pGlyphMap, sizeof(unsigned short) * static_cast<std::size_t>(nPresent));
            // Added codes get 0xFFFF, which keeps them apart from CIDs that were mapped to glyph
            // 0.
            for (int i = nPresent; i < nNew; ++i)
                p[i] = 0xFFFF;
            delete[] m_pGlyphMap;
            m_pGlyphMap = p;
        }
    }
    // The base drops the glyph map when growing; the grown one is kept here.
    unsigned short* pKeep = m_pGlyphMap;
    // Restored together with the map: with the flag lost, the next GetGlyphMap would read the
    // stream again and replace the grown map.
    const bool bKnown = m_bGlyphMapKnown;
    m_pGlyphMap = nullptr;
    CFont::ResizeCodes(nOld, nNew);
    m_pGlyphMap = pKeep;
    m_bGlyphMapKnown = bKnown;
}

// Averages over the W array itself, weighting each range by its number of CIDs. For [1 [500 700]
// 10 11 600] the sum is 500 + 700 + 2 * 600 = 2400 over 4 CIDs, hence 600. Overlaps are not
// resolved as in LoadWidths, so a CID listed twice counts twice.
double CCIDFont::GetAverageWidth() {
    CObjectPtr pW = Entry(GetObject(), "W");
    double sum = 0;
    double count = 0;
    if (!pW.IsNull() && pW->IsArray()) {
        const int n = pW->GetSize();
        for (int i = 0; i < n;) {
            CObjectPtr pNext = pW[i + 1];
            if (!pNext.IsNull() && pNext->IsArray()) {
                const int m = pNext->GetSize();
                for (int j = 0; j < m; ++j)
                    sum += RealOf(pNext[j], 0);
                count += m;
                i += 2;
            } else {
                // The span includes both ends, hence the + 1.
                const double span = static_cast<double>(IntOf(pNext) - IntOf(pW[i]) + 1);
                sum += span * RealOf(pW[i + 2], 0);
                count += span;
                i += 3;
            }
        }
    }
    // An empty array would divide by zero, and odd numbers can give an average that is 0 or not
    // finite; the default width answers in those cases.
    if (count != 0 && sum / count != 0 && std::isfinite(sum / count))
        return sum / count;
    return m_dDefaultWidth;
}

} // namespace PDF
