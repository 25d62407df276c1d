/*
 * Turns predefined CMaps and the two-byte identity mapping into CMap entries, one per GetNext
 * call. The standard extractor stacks a named record and its ancestors, then walks each record's
 * four range lists, keeping its place in members between calls. The identity extractor steps
 * through the high byte of the code instead. Both end with an entry of kind eEnd, and neither can
 * be restarted.
 */
#include "text/cmapdecoding/cmapextractors.h"

namespace DOC {

// The named record is pushed first and its ancestors above it, so GetNext, which works from the
// top, delivers a parent's lines before its child's. An unknown name leaves the stack empty and
// the first GetNext reports the end. kMaxChain also stops a parent chain that loops.
CStandardCmapExtractor::CStandardCmapExtractor(const char* name) {
    const PDF::SPredefinedCMap* record = PDF::CCJKTables::GetCMap(name);
    while (record != nullptr && m_nStack < kMaxChain) {
        m_apStack[m_nStack++] = record;
        record = record->m_szParent != nullptr ? PDF::CCJKTables::GetCMap(record->m_szParent) : nullptr;
    }
}

CStandardCmapExtractor::~CStandardCmapExtractor() = default;

void CStandardCmapExtractor::Reset() {
    throw kCmapExtractorNoReset;
}

CCmapEntry CStandardCmapExtractor::Emit(std::int32_t kind, unsigned int low, unsigned int high, int length,
                                        int value) {
    unsigned char bytes[2];
    if (length == 1) {
        bytes[0] = static_cast<unsigned char>(low);
        m_low.Assign(bytes, 1);
        bytes[0] = static_cast<unsigned char>(high);
        m_high.Assign(bytes, 1);
    } else {
        bytes[0] = static_cast<unsigned char>(low >> 8);
        bytes[1] = static_cast<unsigned char>(low);
        m_low.Assign(bytes, 2);
        bytes[0] = static_cast<unsigned char>(high >> 8);
        bytes[1] = static_cast<unsigned char>(high);
        m_high.Assign(bytes, 2);
    }
    CCmapEntry entry;
    entry.m_nKind = kind;
    entry.m_pLow = m_low.GetData();
    entry.m_nLowLength = m_low.GetLength();
    entry.m_pHigh = m_high.GetData();
    entry.m_nHighLength = m_high.GetLength();
    entry.m_nValue = value;
    return entry;
}

CCmapEntry CStandardCmapExtractor::GetNext() {
    while (m_nStack > 0) {
        const PDF::SPredefinedCMap& record = *m_apStack[m_nStack - 1];
        switch (m_nSection) {
        case 0:
            if (m_nIndex < record.m_nRanges1) {
                const PDF::SCodeRange& r = record.m_pRanges1[m_nIndex++];
                return Emit(CCmapEntry::eCidRange, r.m_nFirst & 0xFF, r.m_nLast & 0xFF, 1, r.m_nValue);
            }
            m_nSection = 1;
            m_nIndex = 0;
            m_nRow = -1;
            break;
        // Two-byte ranges are handed out one row (high byte) at a time, because the code table
        // reads low and high as a rectangle, byte by byte. For example, 8140..8205 becomes
        // 8140..81FF and 8200..8205.
        case 1: {
            if (m_nIndex >= record.m_nRanges2) {
                m_nSection = 2;
                m_nIndex = 0;
                break;
            }
            const PDF::SCodeRange& r = record.m_pRanges2[m_nIndex];
            const int firstRow = r.m_nFirst >> 8;
            const int lastRow = r.m_nLast >> 8;
            if (m_nRow < 0)
                m_nRow = firstRow;
            const int row = m_nRow;
            const unsigned int low = row == firstRow ? r.m_nFirst : static_cast<unsigned int>(row << 8);
            const unsigned int high =
                row == lastRow ? r.m_nLast : static_cast<unsigned int>((row << 8) | 0xFF);
            // The CID moves on by the codes in earlier rows: if 8140 has CID 100, row 82 starts at
            // 100 + C0 hex = 292. The cast keeps it within 16 bits.
            const int cid = static_cast<unsigned short>(r.m_nValue + (low - r.m_nFirst));
            // The position advances before the check below, so a skipped row cannot be visited
            // again; -1 makes the next range start at its own first row.
            if (row >= lastRow) {
                ++m_nIndex;
                m_nRow = -1;
            } else {
                ++m_nRow;
            }
            if (low > high) // a range stored the wrong way round yields nothing
                break;
            return Emit(CCmapEntry::eCidRange, low, high, 2, cid);
        }
        case 2:
            if (m_nIndex < record.m_nNotdef1) {
                const PDF::SCodeRange& r = record.m_pNotdef1[m_nIndex++];
                return Emit(CCmapEntry::eNotdef, r.m_nFirst & 0xFF, r.m_nLast & 0xFF, 1, r.m_nValue);
            }
            m_nSection = 3;
            m_nIndex = 0;
            break;
        default:
            if (m_nIndex < record.m_nNotdef2) {
                const PDF::SCodeRange& r = record.m_pNotdef2[m_nIndex++];
                return Emit(CCmapEntry::eNotdef, r.m_nFirst, r.m_nLast, 2, r.m_nValue);
            }
            // This record is done; the one below it, its child, starts again at section 0.
            --m_nStack;
            m_nSection = 0;
            m_nIndex = 0;
            break;
        }
    }
    return CCmapEntry();
}

CIdentityCmapExtractor::~CIdentityCmapExtractor() = default;

void CIdentityCmapExtractor::Reset() {
    throw kCmapExtractorNoReset;
}

CCmapEntry CIdentityCmapExtractor::GetNext() {
    if (m_bEnd)
        return CCmapEntry();
    if (m_bFirst) {
        m_bFirst = false;
    } else if (m_aLow[0] == 0xFF) {
        // Row FF was the last one: every two-byte code has its CID.
        m_bEnd = true;
        return CCmapEntry();
    } else {
        // Entries point at these arrays, so this step also changes the codes of the entry returned
        // before.
        ++m_aLow[0];
        ++m_aHigh[0];
    }
    CCmapEntry entry;
    entry.m_nKind = CCmapEntry::eCidRange;
    entry.m_pLow = m_aLow;
    entry.m_nLowLength = 2;
    entry.m_pHigh = m_aHigh;
    entry.m_nHighLength = 2;
    // A code's CID is the code itself: row 12 hex starts at 18 * 256 = 4608, which is 1200 hex.
    entry.m_nValue = m_aLow[0] * 256;
    return entry;
}

} // namespace DOC
