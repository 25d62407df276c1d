// A set of selected pages read from a short text such as "1,3-5,^1" or "even": number ranges
// (a bound ^k counts from the end, ^1 the last page) and the keywords first, last, even, odd,
// not_first, not_last and all.
#pragma once

#include <cstdint>

#include "base/array.h"

namespace PDF {

class CDocument;

class CPageRangeSet {
public:
    enum EFlags : uint32_t {
        eFirst = 0x01,
        eLast = 0x02,
        eEven = 0x04,
        eOdd = 0x08,
        eNotFirst = 0x10,
        eNotLast = 0x20,
    };
    struct SRange {
        int32_t m_nFirst = 0;
        int32_t m_nLast = 0;
    };

    CPageRangeSet() = default;

    void Add(int32_t nFirst, int32_t nLast);
    // Adds the ranges and flags of the comma-separated text; false at the first syntax error
    // (what was added before stays) and for a null text.
    bool Parse(const unsigned short* szText);
    // Whether the page is selected; the document's page count is asked at most once.
    bool Contains(int nPage, CDocument* pDocument) const;
    // The same for a known page count.
    bool Contains(int nPage, int nPageCount) const;

    int GetRangeCount() const { return m_ranges.GetCount(); }
    const SRange& GetRange(int i) const { return m_ranges.GetAt(i); }
    uint32_t GetFlags() const { return m_nFlags; }

private:
    bool ParseToken(const unsigned short* p, size_t n);
    bool Decide(int nPage, int nPageCount, bool& bSelected) const;

    BSE::CBasicArray<SRange> m_ranges;
    uint32_t m_nFlags = 0;
};

} // namespace PDF
