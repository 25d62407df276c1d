// The base of the font programs: caches, the glyph-usage buffer, the subset tag, the
// code-page range, the merge wrapper, and the outline records.
#include "fonts/programs/fontprogram.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/hash.h"
#include "base/memory.h"
#include "text/encodings/codepages.h"
#include "text/encodings/encoding.h"
#include "text/encodings/glyphlist.h"

namespace PDF {

// Holds the state that concrete font programs share and derives results from it through their
// virtual getters. GetBuffer makes one usage byte per glyph; ComputeSubsetTag folds those bytes
// into six letters and, when given a tag set, offers tags to Claim until one is accepted. A path
// must be allocated first, then given its hints, then its points, because each point is tied to a
// hint as it is appended. Merge and ReplaceEncoding drop cached arrays, so pointers obtained from
// the getters earlier must be fetched again.
bool CSubsetTagSet::Claim(const std::u16string& tag, const std::string& subset) {
    const auto it = m_tags.find(tag);
    if (it == m_tags.end()) {
        m_tags.emplace(tag, subset);
        return true;
    }
    // A known tag is accepted again only for identical subset bytes, so asking twice for the same
    // subset gives the same tag.
    return it->second == subset;
}

// ---- outline records ----

void CFontProgram::CPath::Allocate(int n, int h) {
    n = std::max(n, 0);
    m_aPoints.assign(static_cast<std::size_t>(n), SPoint{0, 0});
    m_aFlags.assign(static_cast<std::size_t>(n), 0);
    m_aHints.clear();
    m_aPointHints.clear();
    m_nHintCapacity = 0;
    if (h > 0) {
        m_aHints.assign(static_cast<std::size_t>(h), SHint{0, 0, 0});
        // -1 means no hint on that axis. The array stays empty without hints, and AddPoint uses
        // that as its sign to skip hint matching.
        m_aPointHints.assign(static_cast<std::size_t>(n), SPointHint{-1, -1});
        m_nHintCapacity = h;
    }
    m_nPointCapacity = n;
    m_nPoints = m_nHints = 0;
}

void CFontProgram::CPath::AddPoint(unsigned char flag, double x, double y) {
    if (m_nPoints >= m_nPointCapacity)
        return;
    const int i = m_nPoints++;
    m_aPoints[static_cast<std::size_t>(i)] = SPoint{x, y};
    m_aFlags[static_cast<std::size_t>(i)] = flag;
    if (!m_aPointHints.empty()) {
        // The slot may hold the match of a point that ConvertQuadraticToCubic has just removed, so
        // it is reset before the search.
        m_aPointHints[static_cast<std::size_t>(i)] = SPointHint{-1, -1};
        FindHint(i);
    }
}

// Ties the point to the first active hint with an edge exactly on it, setting one axis at most.
// Only hints already added are seen. A horizontal hint at 100 with width 20 matches y = 100 or y =
// 120, but not 110.
void CFontProgram::CPath::FindHint(int point) {
    const SPoint p = m_aPoints[static_cast<std::size_t>(point)];
    SPointHint& ph = m_aPointHints[static_cast<std::size_t>(point)];
    for (int i = 0; i < m_nHints; ++i) {
        const SHint& h = m_aHints[static_cast<std::size_t>(i)];
        if ((h.flags & kHintInactive) != 0)
            continue;
        bool onY;
        // The compare-Y bit outranks the direction bits, so a vertical hint carrying it is still
        // matched against y. A hint with none of the three bits is passed over.
        if ((h.flags & kHintCompareY) != 0)
            onY = true;
        else if ((h.flags & kHintVertical) != 0)
            onY = false;
        else if ((h.flags & kHintHorizontal) != 0)
            onY = true;
        else
            continue;
        const double v = onY ? p.y : p.x;
        if (v == h.position || v == h.position + h.width) {
            (onY ? ph.y : ph.x) = i;
            return;
        }
    }
}

void CFontProgram::CPath::AddHint(double position, unsigned char flags, double width) {
    if (m_nHints >= m_nHintCapacity)
        return;
    m_aHints[static_cast<std::size_t>(m_nHints++)] = SHint{position, width, flags};
}

void CFontProgram::CPath::ConvertQuadraticToCubic() {
    if (m_nPoints < 3)
        return;
    // The points are copied first because the AddPoint calls below overwrite the slots of the
    // control and end points.
    const SPoint p0 = m_aPoints[static_cast<std::size_t>(m_nPoints - 3)];
    const SPoint p1 = m_aPoints[static_cast<std::size_t>(m_nPoints - 2)];
    const SPoint p2 = m_aPoints[static_cast<std::size_t>(m_nPoints - 1)];
    // The start point stays; two points go and three come, so the path needs room for one more.
    // AddPoint silently ignores a point beyond the capacity.
    m_nPoints -= 2;
    // Each cubic control point lies two thirds of the way from an end to the quadratic control
    // point: (0,0), (30,60), (60,0) gives the controls (20,40) and (40,40).
    AddPoint(kCurve, p0.x + 2.0 / 3.0 * (p1.x - p0.x), p0.y + 2.0 / 3.0 * (p1.y - p0.y));
    AddPoint(kCurve, p2.x + 2.0 / 3.0 * (p1.x - p2.x), p2.y + 2.0 / 3.0 * (p1.y - p2.y));
    AddPoint(kCurve, p2.x, p2.y);
}

// ---- the base operations ----

CFontProgram::~CFontProgram() {
    Clear();
}

// Resets everything read or derived, but leaves m_eGlyphReading as it was.
void CFontProgram::Clear() {
    m_aGlyphNames.clear();
    m_bGlyphNames = false;
    m_aEncoding.clear();
    m_aWidths.clear();
    m_bWidths = false;
    m_aUnicodes.clear();
    m_bUnicodes = false;
    m_aCodeToGlyph.clear();
    m_bCodeToGlyph = false;
    m_aOutlines.clear();
    m_aUsage.clear();
    m_aUsage.shrink_to_fit();
    std::fill(std::begin(m_aTag), std::end(m_aTag), 0);
    m_bCFFOutlines = false;
}

// Unlike Clear, this keeps the encoding, outlines, usage buffer and subset tag.
void CFontProgram::DropGlyphCaches() {
    m_aWidths.clear();
    m_bWidths = false;
    m_aUnicodes.clear();
    m_bUnicodes = false;
    m_aCodeToGlyph.clear();
    m_bCodeToGlyph = false;
    m_aGlyphNames.clear();
    m_bGlyphNames = false;
}

std::unique_ptr<CFontProgram::COutline>* CFontProgram::OutlineSlot(int glyph) {
    const int n = GetGlyphCount();
    if (glyph < 0 || glyph >= n)
        return nullptr;
    // The cache only grows here, and new slots are null. Growing may move the slots, so a slot
    // pointer must not be kept across a call that could enlarge the cache.
    if (static_cast<int>(m_aOutlines.size()) < n)
        m_aOutlines.resize(static_cast<std::size_t>(n));
    return &m_aOutlines[static_cast<std::size_t>(glyph)];
}

unsigned char* CFontProgram::GetBuffer() {
    // An existing buffer keeps its size and marks even if the glyph count has changed since;
    // ComputeSubsetTag therefore works on the smaller of the two.
    if (!m_aUsage.empty())
        return m_aUsage.data();
    const int n = GetGlyphCount();
    if (n <= 0)
        return nullptr;
    FontProgramDetail::Fill(m_aUsage, static_cast<std::size_t>(n), 0);
    return m_aUsage.data();
}

const unsigned short* CFontProgram::ComputeSubsetTag(CSubsetTagSet* used) {
    if (m_aUsage.empty())
        return nullptr;
    std::int32_t accumulator = 0, current = 0, counter = 0;
    const int n = std::min(GetGlyphCount(), static_cast<int>(m_aUsage.size()));
    for (int g = 0; g < n; ++g) {
        // Each glyph shifts its byte in as the lowest bit, and every 24 glyphs are XORed into the
        // accumulator. With four glyphs, the first and last marked 1, the value is binary 1001 =
        // 9, which gives the tag AAAAAJ. The shift is done unsigned to avoid signed overflow.
        current = static_cast<std::int32_t>(static_cast<std::uint32_t>(current) << 1) |
                  m_aUsage[static_cast<std::size_t>(g)];
        if (++counter == 24) {
            accumulator ^= current;
            current = counter = 0;
        }
    }
    if (counter != 0)
        accumulator ^= current;
    constexpr std::uint32_t kTagCount = 26u * 26u * 26u * 26u * 26u * 26u;
    std::uint32_t value = static_cast<std::uint32_t>(accumulator) % kTagCount;
    std::string subset;
    if (used != nullptr) {
        // The subset is the font name and its usage bytes.
        const unsigned short* name = GetFontName();
        // Both bytes of each name unit go into the key, so the same usage under another font name
        // counts as a different subset.
        for (; name != nullptr && *name != 0; ++name) {
            subset.push_back(static_cast<char>(*name & 0xFF));
            subset.push_back(static_cast<char>(*name >> 8));
        }
        subset.push_back('\0');
        subset.append(reinterpret_cast<const char*>(m_aUsage.data()), static_cast<std::size_t>(n));
    }
    // A refused tag moves on to the next value, AAAAAJ to AAAAAK, and ZZZZZZ wraps to AAAAAA. The
    // tries limit ends the loop once all 26^6 tags have been refused; the tag then in m_aTag is
    // kept without a claim.
    for (std::uint32_t tries = 0;; ++tries) {
        std::uint32_t a = value;
        // Base-26 digits are written from the right, so the last letter changes fastest.
        for (int i = 5; i >= 0; --i) {
            m_aTag[i] = static_cast<unsigned short>('A' + a % 26);
            a /= 26;
        }
        m_aTag[6] = 0;
        if (used == nullptr || tries >= kTagCount ||
            used->Claim(std::u16string(reinterpret_cast<const char16_t*>(m_aTag), 6), subset))
            break;
        value = (value + 1) % kTagCount;
    }
    return m_aTag;
}

bool CFontProgram::ReplaceEncoding(const char* const* names) {
    if (m_aEncoding.size() != 256)
        m_aEncoding.assign(256, "");
    // The map is dropped because it can depend on the encoding names about to change.
    m_aCodeToGlyph.clear();
    m_bCodeToGlyph = false;
    return SetEncoding(names);
}

double CFontProgram::GetAverageWidth() {
    const int n = GetGlyphCount();
    // The n > 0 test also protects the division below. Zero-width glyphs count towards the
    // average.
    const double* w = n > 0 ? GetWidths() : nullptr;
    if (w == nullptr)
        return 0;
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += w[i];
    return sum / n;
}

double CFontProgram::GetMaxWidth() {
    const int n = GetGlyphCount();
    const double* w = n > 0 ? GetWidths() : nullptr;
    // Starting from 0 means negative widths never show in the result.
    double m = 0;
    for (int i = 0; w != nullptr && i < n; ++i)
        m = std::max(m, w[i]);
    return m;
}

std::uint32_t FindCodePointGlyph(const std::vector<SCodePointGroup>& groups, std::uint32_t nCodePoint) {
    // Finds the first group starting after the code point, so only the group before it can hold
    // the value. For a group 0x1F600 to 0x1F64F starting at glyph 50, 0x1F602 gives glyph 52.
    const auto at = std::upper_bound(groups.begin(), groups.end(), nCodePoint,
                                     [](std::uint32_t c, const SCodePointGroup& g) { return c < g.m_nFirst; });
    if (at == groups.begin() || nCodePoint > (at - 1)->m_nLast)
        return 0xFFFFFFFF;
    const SCodePointGroup& g = *(at - 1);
    return g.m_bOneGlyph ? g.m_nGlyph : g.m_nGlyph + (nCodePoint - g.m_nFirst);
}

bool CFontProgram::SetAdvance(int, double) {
    return false;
}

void CFontProgram::GetSupplementaryGroups(std::vector<SCodePointGroup>& groups) {
    groups.clear();
}

std::vector<unsigned short> CFontProgram::GetGlyphsOfCodePoints(int n, const char32_t* codePoints) {
    if (n <= 0 || codePoints == nullptr)
        return {};
    // Code points above 0xFFFF stay 0 here, the mark for no value, and are filled in from the
    // groups later.
    std::vector<unsigned short> basic(static_cast<std::size_t>(n), 0);
    bool bAbove = false;
    for (int k = 0; k < n; ++k) {
        if (codePoints[k] <= 0xFFFF)
            basic[static_cast<std::size_t>(k)] = static_cast<unsigned short>(codePoints[k]);
        else
            bAbove = true;
    }
    const unsigned short* pMap = GetUnicodeToGlyphMap(n, basic.data());
    if (pMap == nullptr)
        return {};
    // Copied because the map belongs to the program, while the entries above the basic plane are
    // changed below.
    std::vector<unsigned short> glyphs(pMap, pMap + n);
    std::vector<SCodePointGroup> groups;
    if (bAbove)
        GetSupplementaryGroups(groups);
    // (A program without groups keeps its map: one that maps codes, not Unicode, among them.)
    if (groups.empty())
        return glyphs;
    const std::uint32_t nGlyphs = static_cast<std::uint32_t>(std::max(GetGlyphCount(), 0));
    for (int k = 0; k < n; ++k) {
        if (codePoints[k] <= 0xFFFF)
            continue;
        const std::uint32_t g = FindCodePointGlyph(groups, codePoints[k]);
        // Glyph 0 and indices past the glyph count become 0xFFFF. The not-found value 0xFFFFFFFF
        // fails the same range test.
        glyphs[static_cast<std::size_t>(k)] = g != 0 && g < nGlyphs ? static_cast<unsigned short>(g) : 0xFFFF;
    }
    return glyphs;
}

bool CFontProgram::GetCodePageRange(unsigned int& range1, unsigned int& range2) {
    range1 = range2 = 0;
    CToUnicode::CRangeList unicodes, glyphs;
    GetUnicodeRanges(unicodes, glyphs);
    for (int i = 0; i < unicodes.GetCount(); ++i) {
        const unsigned first = unicodes[i].m_nFirst, last = unicodes[i].m_nLast;
        // Walk the table's rows from the one holding (or following) the first value.
        int lo = 0, hi = g_nCodePageRangeCount;
        // The search relies on table rows sorted by their last value; lo ends on the first row
        // that does not finish before the range starts.
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (g_codePageRanges[mid].m_nLast < first)
                lo = mid + 1;
            else
                hi = mid;
        }
        // Every row overlapping the range adds its bits. Only range1 collects them; range2 stays
        // 0.
        for (int r = lo; r < g_nCodePageRangeCount && g_codePageRanges[r].m_nFirst <= last; ++r)
            range1 |= g_codePageRanges[r].m_nCodePages;
    }
    return true;
}

int CFontProgram::Merge(CFontProgram* other, unsigned int flags) {
    const int result = OnMerge(other, flags);
    // Only a result of 1 drops the caches; other results leave them in place.
    if (result == 1)
        DropGlyphCaches();
    return result;
}

// ---- helpers ----

namespace FontProgramDetail {

namespace {
const CPDFDocEncoding& kPDFDoc = g_pdfDocEncoding;
const CStandardEncoding& kStandard = g_standardEncoding;
} // namespace

void BytesToName(const unsigned char* bytes, std::size_t n, unsigned short out[128]) {
    std::size_t k = 0;
    for (std::size_t i = 0; bytes != nullptr && i < n && k < 127; ++i) {
        unsigned short u = 0;
        if (!kPDFDoc.GetUnicode(bytes[i], u))
            u = 0;
        out[k++] = u;
    }
    // The loop stops at 127 units, so the terminator always fits. Null bytes give an empty name.
    out[k] = 0;
}

std::string NameToBytes(const unsigned short* name) {
    std::string s;
    for (; name != nullptr && *name != 0 && s.size() < 127; ++name) {
        const int code = CEncoding::GetCodeFromUnicode(&kPDFDoc, *name);
        s.push_back(code < 0 || code > 255 ? '?' : static_cast<char>(code));
    }
    return s;
}

unsigned short GlyphNameToUnicode(const char* name) {
    // One character of the basic plane.
    unsigned short units[2];
    // Room for two units lets a name that stands for several characters report more than one and
    // be refused with 0, instead of being cut to its first.
    return name != nullptr && GetUnicodesFromGlyphComponent(name, std::strlen(name), units, 2) == 1 ? units[0] : 0;
}

const char* StandardName(int code) {
    return code < 0 || code > 255 ? "" : kStandard.GetGlyphName(code);
}

double Ascent(const double* blues, int n, double top) {
    double a = std::max(0.0, top);
    // The first pair is skipped: {-15, 0, 700, 715} with top 0 gives 700.
    if (n >= 3)
        for (int i = 2; i < n; i += 2)
            a = std::max(a, blues[i]);
    return a;
}

double Descent(const double* blues, int n, double bottom) {
    double d = std::min(0.0, bottom);
    // Here the first pair counts too: {-220, -205} with bottom -200 gives -220. With n = 0 the
    // array is not read.
    for (int i = 0; i < n; i += 2)
        d = std::min(d, blues[i]);
    return d;
}

void Feed(BSE::CHashFunction& hash, const void* data, std::size_t n) {
    if (n > 0 && data != nullptr)
        hash.Update(data, n);
}

void FeedInt32(BSE::CHashFunction& hash, double value, double scale) {
    const double v = scale * value + 0.5;
    std::int32_t i = 0;
    // NaN is fed as 0 and large values are clamped, since converting an out-of-range double to an
    // integer is undefined. A value of 0.1236 at scale 1000 is fed as 124.
    if (v == v)
        i = v >= 2147483647.0 ? 2147483647 : v <= -2147483648.0 ? INT32_MIN : static_cast<std::int32_t>(v);
    hash.Update(&i, sizeof i);
}

void FeedCount(BSE::CHashFunction& hash, std::uint64_t n) {
    hash.Update(&n, sizeof n);
}

bool NearlyEqual(const double* a, const double* b, int n, double tolerance) {
    for (int i = 0; i < n; ++i)
        if (!(std::abs(a[i] - b[i]) <= tolerance))
            return false;
    return true;
}

} // namespace FontProgramDetail

} // namespace PDF
