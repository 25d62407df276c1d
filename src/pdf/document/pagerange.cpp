/*
 * Turns a page selection text into number ranges and keyword flags, and tells whether a page
 * belongs to the selection. Parse cuts the text at commas, and ParseToken turns a piece into a
 * range, stored through Add, or into bits of m_nFlags. Both Contains methods end in Decide, which
 * weighs the flags before the ranges. Bounds counted from the end are kept as negative numbers
 * until Decide, because the page count is not known while parsing.
 */
#include "pdf/document/pagerange.h"

#include "base/tokenizer.h"
#include "pdf/document/document.h"

namespace PDF {

namespace {

// Whether the keyword occurs in the text from p to p + n.
bool HasSubstring(const unsigned short* p, size_t n, const char* szWord) {
    size_t m = 0;
    while (szWord[m] != 0)
        ++m;
    // The text is bounded by n, not by a terminator; a word longer than the text fails the first
    // loop test.
    for (size_t i = 0; i + m <= n; ++i) {
        size_t k = 0;
        while (k < m && p[i + k] == static_cast<unsigned char>(szWord[k]))
            ++k;
        if (k == m)
            return true;
    }
    return false;
}

} // namespace

void CPageRangeSet::Add(int32_t nFirst, int32_t nLast) {
    SRange r;
    r.m_nFirst = nFirst;
    r.m_nLast = nLast;
    m_ranges.Add(r);
}

bool CPageRangeSet::ParseToken(const unsigned short* p, size_t n) {
    int64_t nFirst = 0, nLast = 0;
    bool bDash = false, bMinus = false;
    size_t i = 0;
    while (i < n) {
        const unsigned short c = p[i];
        if (c >= '0' && c <= '9') {
            int64_t v = 0;
            while (i < n && p[i] >= '0' && p[i] <= '9') {
                v = v * 10 + (p[i] - '0');
                // Testing after each digit keeps the next multiplication from overflowing and lets
                // both v and -v fit in int32_t.
                if (v > 2147483647)
                    return false;
                ++i;
            }
            // Zero marks a bound that has not been read yet, so it cannot be accepted as a page
            // number.
            if (v == 0)
                return false;
            if (bMinus)
                v = -v;
            if (nFirst == 0)
                nFirst = v;
            else if (bDash && nLast == 0)
                nLast = v;
            else
                return false;
            continue;
        }
        if (c == '^') {
            // A ^ may stand only before a bound: "^2" and "3-^1" pass, "3^1" and "^^2" do not.
            if ((nFirst != 0 && !bDash) || nLast != 0 || bMinus)
                return false;
            bMinus = true;
        } else if (c == '-') {
            if (nFirst == 0 || bDash)
                return false;
            bDash = true;
            // The sign belongs to one bound: "^3-5" ends at page 5, "^3-^1" at the last page.
            bMinus = false;
        } else if (c >= 1 && c <= 32) {
            // blanks and control characters are skipped
        } else {
            break;
        }
        ++i;
    }
    if (nFirst == 0) {
        const unsigned short* pRest = p + i;
        const size_t nRest = n - i;
        // The longer word is tested first because "not_first" also contains "first".
        if (HasSubstring(pRest, nRest, "not_first"))
            m_nFlags |= eNotFirst;
        else if (HasSubstring(pRest, nRest, "first"))
            m_nFlags |= eFirst;
        if (HasSubstring(pRest, nRest, "not_last"))
            m_nFlags |= eNotLast;
        else if (HasSubstring(pRest, nRest, "last"))
            m_nFlags |= eLast;
        if (HasSubstring(pRest, nRest, "even"))
            m_nFlags |= eEven;
        if (HasSubstring(pRest, nRest, "odd"))
            m_nFlags |= eOdd;
        if (HasSubstring(pRest, nRest, "all"))
            m_nFlags |= eEven | eOdd;
        return true;
    }
    if (!bDash) {
        Add(static_cast<int32_t>(nFirst), static_cast<int32_t>(nFirst));
        return true;
    }
    if (nLast == 0)
        return false;
    // The order can be checked only when both bounds count from the same end: "5-3" and "^1-^3"
    // fail here, while "4-^2" has to wait for the page count.
    if (((nFirst > 0) == (nLast > 0)) && nLast < nFirst)
        return false;
    Add(static_cast<int32_t>(nFirst), static_cast<int32_t>(nLast));
    return true;
}

bool CPageRangeSet::Parse(const unsigned short* szText) {
    if (szText == nullptr)
        return false;
    BSE::CStringTokenizer<unsigned short> tokens(szText, ',');
    for (; tokens.HasToken(); tokens.GetNextToken())
        if (!ParseToken(tokens.GetToken(), tokens.GetTokenLength()))
            return false;
    return true;
}

// The answer goes into bSelected; the return value is true on every path. Exclusions win over
// ranges: with "1-5,not_first" page 1 is not selected. In a document of one page the first-page
// flags are weighed before the last-page flags.
bool CPageRangeSet::Decide(int nPage, int n, bool& bSelected) const {
    if (nPage == 1) {
        if (m_nFlags & eFirst)
            return bSelected = true;
        if (m_nFlags & eNotFirst)
            return !(bSelected = false);
    }
    if (nPage == n) {
        if (m_nFlags & eLast)
            return bSelected = true;
        if (m_nFlags & eNotLast)
            return !(bSelected = false);
    }
    if ((nPage % 2 == 0 && (m_nFlags & eEven)) || (nPage % 2 != 0 && (m_nFlags & eOdd)))
        return bSelected = true;
    for (int i = 0; i < m_ranges.GetCount(); ++i) {
        const SRange& r = m_ranges.GetAt(i);
        // With 10 pages, ^3 is stored as -3 and gives 10 + 1 - 3 = 8. The sum is formed in 64 bits
        // so that a large n cannot overflow it.
        const int64_t nFirst = r.m_nFirst < 0 ? int64_t(n) + 1 + r.m_nFirst : r.m_nFirst;
        const int64_t nLast = r.m_nLast < 0 ? int64_t(n) + 1 + r.m_nLast : r.m_nLast;
        if (nFirst <= nPage && nPage <= nLast)
            return bSelected = true;
    }
    return !(bSelected = false);
}

bool CPageRangeSet::Contains(int nPage, int nPageCount) const {
    bool bSelected = false;
    Decide(nPage, nPageCount, bSelected);
    return bSelected;
}

bool CPageRangeSet::Contains(int nPage, CDocument* pDocument) const {
    // The page count is needed only for the last page and for bounds counted from the end.
    bool bNeedCount = (m_nFlags & (eLast | eNotLast)) != 0;
    for (int i = 0; i < m_ranges.GetCount() && !bNeedCount; ++i)
        bNeedCount = m_ranges.GetAt(i).m_nFirst < 0 || m_ranges.GetAt(i).m_nLast < 0;
    // With a count of 0, an upper bound counted from the end resolves to 0 or less, so such a
    // range holds no page numbered from 1.
    const int n = bNeedCount && pDocument != nullptr ? pDocument->GetPageCount() : 0;
    return Contains(nPage, n);
}

} // namespace PDF
