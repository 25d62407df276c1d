/*
 * Keeps a list of ranges that map 16-bit codes to consecutive values and settles ranges that
 * disagree on a shared code. Add appends a range or extends the last one and, when asked to
 * resolve, lets the newest range win; Merge sorts and joins the whole list, and there the longer
 * range wins. Find then looks up a code. Three pieces of state steer the work: the bitmap tells
 * Add whether a new range can overlap at all, m_bClean whether the entries are taken to agree, and
 * m_bSorted which search Find uses.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/trace.h"
#include "text/cmaps/tounicode.h"

namespace PDF {

namespace {

// Lists from this size on keep a bitmap of the codes they have covered.
constexpr int kCoverageThreshold = 64;
// One bit for each 16-bit code makes 1024 words, so a list that keeps a bitmap pays 8 KB for it.
constexpr int kCoverageWords = 65536 / 64;

// The offset of a range's values from its codes: two ranges agree on the codes
// they share exactly when their offsets are equal.
inline int Offset(const SCodeRange& r) {
    // Computed as int because the result can be negative: a range from 0x20 with value 1 has
    // offset -31.
    return static_cast<int>(r.m_nValue) - static_cast<int>(r.m_nFirst);
}

// Both ends are inclusive. An empty range can pass this test (10-5 against 3-12), so callers check
// IsEmpty as well.
inline bool Overlap(const SCodeRange& a, const SCodeRange& b) {
    return a.m_nLast >= b.m_nFirst && b.m_nLast >= a.m_nFirst;
}

inline bool IsEmpty(const SCodeRange& r) {
    return r.m_nLast < r.m_nFirst;
}

} // namespace

using CRangeList = CToUnicode::CRangeList;

CRangeList::CRangeList(const CRangeList& other) {
    *this = other;
}

CRangeList& CRangeList::operator=(const CRangeList& other) {
    if (this == &other)
        return *this;
    m_buffer.Resize(0);
    m_buffer.Resize(static_cast<std::size_t>(other.m_nCount) * sizeof(SCodeRange));
    if (other.m_nCount)
        std::memcpy(m_buffer.GetData(), other.m_buffer.GetData(),
                    static_cast<std::size_t>(other.m_nCount) * sizeof(SCodeRange));
    m_nCount = other.m_nCount;
    // The bitmap is not copied. Without one Add assumes a possible overlap and scans, and it
    // builds a new one once the count reaches the threshold.
    m_pCoverage.reset();
    m_bClean = other.m_bClean;
    m_bSorted = other.m_bSorted;
    m_nResolveWork = 0;
    m_bWorkTraced = false;
    return *this;
}

CRangeList::~CRangeList() = default;

SCodeRange& CRangeList::GetAt(int i) {
    // The caller can change the entry through the reference without the bitmap noticing; clearing
    // the flag keeps a resolving Add from skipping its scan.
    m_bClean = false;
    return Entries()[i];
}

void CRangeList::RemoveAll() {
    m_buffer.Clear();
    m_nCount = 0;
    m_pCoverage.reset();
    m_bClean = true;
    m_bSorted = true;
    m_nResolveWork = 0;
    m_bWorkTraced = false;
}

void CRangeList::Sort() {
    SCodeRange* e = Entries();
    // Stable, so ranges with the same first and last code keep the order they were added in; Merge
    // favours the earlier of two equally long ranges.
    std::stable_sort(e, e + m_nCount, [](const SCodeRange& a, const SCodeRange& b) {
        return a.m_nFirst != b.m_nFirst ? a.m_nFirst < b.m_nFirst : a.m_nLast < b.m_nLast;
    });
    m_bSorted = true;
}

// The new entry is not empty: until the caller fills it, it maps code 0 to 0. The reference points
// into the buffer, so use it before the next call that resizes the list.
SCodeRange& CRangeList::Append() {
    m_buffer.Resize(BSE::MultiplyOrThrow(static_cast<std::size_t>(m_nCount) + 1, sizeof(SCodeRange)));
    SCodeRange& e = Entries()[m_nCount++];
    e = SCodeRange{0, 0, 0};
    // The caller fills the entry: what it covers is not known here.
    m_pCoverage.reset();
    m_bClean = false;
    return e;
}

// An index out of range is ignored. Bits of the removed codes stay set in the bitmap, which can
// only make Add more cautious, never hide an overlap.
void CRangeList::RemoveAt(int i) {
    if (i < 0 || i >= m_nCount)
        return;
    SCodeRange* e = Entries();
    std::memmove(e + i, e + i + 1, static_cast<std::size_t>(m_nCount - i - 1) * sizeof(SCodeRange));
    --m_nCount;
    m_buffer.Resize(static_cast<std::size_t>(m_nCount) * sizeof(SCodeRange));
}

void CRangeList::Cover(int first, int last) {
    for (int w = first / 64; w <= last / 64; ++w) {
        const int lo = w == first / 64 ? first % 64 : 0;
        const int hi = w == last / 64 ? last % 64 : 63;
        // Bits lo to hi of word w: codes 60-70 set bits 60-63 of word 0 and bits 0-6 of word 1. hi
        // == 63 is handled apart because shifting a 64-bit value by 64 is undefined.
        const std::uint64_t mask = (hi == 63 ? ~std::uint64_t(0) : ((std::uint64_t(1) << (hi + 1)) - 1)) &
                                   ~((std::uint64_t(1) << lo) - 1);
        m_pCoverage[w] |= mask;
    }
}

// True as soon as one code of the range is marked, not only when all are.
bool CRangeList::IsCovered(int first, int last) const {
    for (int w = first / 64; w <= last / 64; ++w) {
        const int lo = w == first / 64 ? first % 64 : 0;
        const int hi = w == last / 64 ? last % 64 : 63;
        const std::uint64_t mask = (hi == 63 ? ~std::uint64_t(0) : ((std::uint64_t(1) << (hi + 1)) - 1)) &
                                   ~((std::uint64_t(1) << lo) - 1);
        if (m_pCoverage[w] & mask)
            return true;
    }
    return false;
}

void CRangeList::BuildCoverage() {
    m_pCoverage.reset(new std::uint64_t[kCoverageWords]());
    const SCodeRange* e = Entries();
    for (int i = 0; i < m_nCount; ++i) {
        if (!IsEmpty(e[i]))
            Cover(e[i].m_nFirst, e[i].m_nLast);
    }
}

// Answers false only when earlier entries were cut or removed in favour of the new range. An empty
// range is stored but maps nothing.
bool CRangeList::Add(unsigned short first, unsigned short last, unsigned short value, bool resolve) {
    const bool empty = last < first;
    // Whether the new codes may overlap an earlier entry: known from the bitmap,
    // else found by the scans below.
    const bool mayOverlap = !empty && (!m_pCoverage || IsCovered(first, last));

    bool extended = false;
    if (m_nCount > 0 && !empty) {
        SCodeRange& l = Entries()[m_nCount - 1];
        // With 0x20-0x7E mapped from 1, adding 0x7F with value 96 only moves the last code. The
        // sums are int, so neither code nor value wraps past 0xFFFF to match 0.
        if (!IsEmpty(l) && first == l.m_nLast + 1 &&
            static_cast<int>(value) == static_cast<int>(l.m_nValue) + (l.m_nLast - l.m_nFirst) + 1) {
            l.m_nLast = last;
            extended = true;
        }
    }
    if (!extended) {
        m_buffer.Resize(BSE::MultiplyOrThrow(static_cast<std::size_t>(m_nCount) + 1, sizeof(SCodeRange)));
        Entries()[m_nCount++] = SCodeRange{first, last, value};
        if (m_nCount > 1 && first < Entries()[m_nCount - 2].m_nFirst)
            m_bSorted = false;
    }
    if (m_pCoverage) {
        // Marked only after mayOverlap was read, otherwise the range would seem to overlap itself.
        if (!empty)
            Cover(first, last);
    } else if (m_nCount >= kCoverageThreshold) {
        BuildCoverage();
    }
    if (empty)
        return true;

    const int newest = m_nCount - 1;
    if (!resolve) {
        if (mayOverlap && m_bClean) {
            // Still clean unless the new range disagrees with an entry it overlaps;
            // a small list is checked, a large one is taken as not clean.
            if (newest >= kCoverageThreshold) {
                m_bClean = false;
            } else {
                const SCodeRange n = Entries()[newest];
                for (int i = 0; i < newest && m_bClean; ++i) {
                    const SCodeRange& e = Entries()[i];
                    if (!IsEmpty(e) && Overlap(e, n) && Offset(e) != Offset(n))
                        m_bClean = false;
                }
            }
        }
        return true;
    }
    if (!mayOverlap && m_bClean)
        return true;
    // The work counts the entries scanned over the life of the list, which bounds the quadratic
    // cost of many overlaps. Past the limit the range stays appended even if it disagrees with
    // others.
    if (m_nResolveWork > kMaxResolveWork) {
        if (!m_bWorkTraced) {
            m_bWorkTraced = true;
            BSE_TRACE("E", "Ranges", "Too many overlapping ranges; further ranges are not resolved.");
        }
        m_bClean = false;
        return true;
    }
    m_nResolveWork += newest;
    // A copy, since the compaction below may overwrite the slot of the new entry.
    const SCodeRange n = Entries()[newest];
    SCodeRange* entries = Entries();
    // The entries that give way are few: the others are passed over without a write, and
    // those between two that give way move down together.
    const auto givesWay = [&n](const SCodeRange& e) {
        return Overlap(e, n) && !IsEmpty(e) && Offset(e) != Offset(n);
    };
    const auto nextGivingWay = [&](int i) {
        while (i < newest && !givesWay(entries[i]))
            ++i;
        return i;
    };
    int i = nextGivingWay(0);
    if (i == newest)
        return true; // nothing disagrees: the new entry stays where it was appended
    // Second halves wait here because writing two pieces in place could overwrite entries not yet
    // read. Example: 10-50 from 100 meets a new 20-30; 10-19 stays from 100 and 31-50 from 121
    // becomes a tail.
    std::vector<SCodeRange> tails;
    int kept = i;
    while (i < newest) {
        SCodeRange e = entries[i++];
        bool bStays = true;
        if (e.m_nFirst < n.m_nFirst && e.m_nLast > n.m_nLast) {
            // Split: the part after the new range goes to the end.
            tails.push_back(SCodeRange{static_cast<unsigned short>(n.m_nLast + 1), e.m_nLast,
                                       static_cast<unsigned short>(e.m_nValue + (n.m_nLast + 1 - e.m_nFirst))});
            e.m_nLast = static_cast<unsigned short>(n.m_nFirst - 1);
        } else if (e.m_nFirst < n.m_nFirst) {
            e.m_nLast = static_cast<unsigned short>(n.m_nFirst - 1);
        } else if (e.m_nLast > n.m_nLast) {
            // The value is advanced first, as it needs the old first code: 10-50 from 100 cut by
            // 5-20 becomes 21-50 from 111.
            e.m_nValue = static_cast<unsigned short>(e.m_nValue + (n.m_nLast + 1 - e.m_nFirst));
            e.m_nFirst = static_cast<unsigned short>(n.m_nLast + 1);
        } else {
            bStays = false; // within the new range: removed
        }
        if (bStays)
            entries[kept++] = e;
        const int next = nextGivingWay(i);
        if (kept != i)
            std::memmove(entries + kept, entries + i, static_cast<std::size_t>(next - i) * sizeof(SCodeRange));
        kept += next - i;
        i = next;
    }
    const bool result = false;
    // kept is at most newest here, so the new entry always has room.
    entries[kept++] = n;
    m_nCount = kept;
    if (kept > 1 && n.m_nFirst < entries[kept - 2].m_nFirst)
        m_bSorted = false;
    if (!tails.empty()) {
        m_bSorted = false;
        m_buffer.Resize(
            BSE::MultiplyOrThrow(static_cast<std::size_t>(m_nCount) + tails.size(), sizeof(SCodeRange)));
        // Entries() is asked again because the resize may have moved the buffer.
        std::memcpy(Entries() + m_nCount, tails.data(), tails.size() * sizeof(SCodeRange));
        m_nCount += static_cast<int>(tails.size());
    } else {
        m_buffer.Resize(static_cast<std::size_t>(m_nCount) * sizeof(SCodeRange));
    }
    // No entry disagrees with the new one now; the others were clean before.
    return result;
}

// Rewrites the list in place, dropping empty ranges and joining those that continue or agree.
// False when a conflict was found, even though it has been settled.
bool CRangeList::Merge(const char* component) {
    Sort();
    SCodeRange* e = Entries();
    bool result = true;
    int kept = 0;
    for (int i = 0; i < m_nCount; ++i) {
        SCodeRange c = e[i];
        if (IsEmpty(c))
            continue; // maps no code
        if (kept == 0) {
            e[kept++] = c;
            continue;
        }
        SCodeRange& p = e[kept - 1];
        const int pLast = p.m_nLast;
        if (c.m_nFirst > pLast) {
            if (c.m_nFirst == pLast + 1 &&
                static_cast<int>(c.m_nValue) == static_cast<int>(p.m_nValue) + (pLast - p.m_nFirst) + 1)
                p.m_nLast = c.m_nLast;
            else
                e[kept++] = c;
            continue;
        }
        // The value the previous range gives to c's first code; if it equals c's own, the two
        // agree on every shared code. 0x20-0x40 from 1 gives 0x30 the value 17.
        const int pAtC = static_cast<int>(p.m_nValue) + (c.m_nFirst - p.m_nFirst);
        if (pAtC == static_cast<int>(c.m_nValue)) {
            if (c.m_nLast > p.m_nLast)
                p.m_nLast = c.m_nLast;
            continue;
        }
        BSE_TRACE("D", component, "Conflicting range 0x%04X - 0x%04X: 0x%04X vs. 0x%04X", c.m_nFirst,
                  std::min<int>(pLast, c.m_nLast), pAtC, c.m_nValue);
        result = false;
        // The longer range keeps the shared codes, and on a tie the previous one does. 10-15
        // against 12-40 leaves 10-11 and the whole of 12-40.
        if (p.m_nLast - p.m_nFirst < c.m_nLast - c.m_nFirst) {
            if (p.m_nFirst == c.m_nFirst) {
                p = c;
            } else {
                p.m_nLast = static_cast<unsigned short>(c.m_nFirst - 1);
                e[kept++] = c;
            }
        } else if (c.m_nLast > p.m_nLast) {
            // Only the part beyond the previous range survives: after 10-30, a conflicting 25-40
            // from 500 becomes 31-40 from 506. A range that ends within the previous one is
            // dropped.
            c.m_nValue = static_cast<unsigned short>(c.m_nValue + (pLast + 1 - c.m_nFirst));
            c.m_nFirst = static_cast<unsigned short>(pLast + 1);
            e[kept++] = c;
        }
    }
    m_nCount = kept;
    m_buffer.Resize(static_cast<std::size_t>(m_nCount) * sizeof(SCodeRange));
    m_bClean = true;
    return result;
}

int CRangeList::Find(unsigned short code) const {
    if (!m_bSorted) {
        // Entries added out of order (before a Merge): the newest one holding the code.
        const SCodeRange* e = Entries();
        for (int i = m_nCount - 1; i >= 0; --i)
            if (!IsEmpty(e[i]) && code >= e[i].m_nFirst && code <= e[i].m_nLast)
                return i;
        return -1;
    }
    return FindRange(Entries(), m_nCount, code);
}

} // namespace PDF
