/*
 * Finds the code page row of a character by binary search in a constant table.
 */
#include "text/encodings/codepages.h"

namespace PDF {

const SCodePageRange g_codePageRanges[] = {
#include "text/encodings/codepagetable.inc"
};

const int g_nCodePageRangeCount = static_cast<int>(sizeof g_codePageRanges / sizeof g_codePageRanges[0]);

// Rows include both ends and must be ascending without overlap. The search narrows [lo, hi) and
// answers null for a character between rows.
const SCodePageRange* FindCodePageRange(unsigned short unicode) {
    int lo = 0;
    int hi = g_nCodePageRangeCount;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const SCodePageRange& row = g_codePageRanges[mid];
        if (unicode < row.m_nFirst)
            hi = mid;
        else if (unicode > row.m_nLast)
            lo = mid + 1;
        else
            return &row;
    }
    return nullptr;
}

} // namespace PDF
