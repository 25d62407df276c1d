// Reading the CMap of a CID-keyed font of the document model, shared by the Unicode and
// the width decoders: "Identity-H" and "Identity-V" through the identity extractor,
// other predefined names through the predefined-CMap extractor, embedded CMaps through
// the program parser after the CMap they use (parents first).
//
// UseCMap chains of embedded CMaps (and of ToUnicode CMaps) are followed at most
// kMaxUseCMapDepth levels deep; a chain that comes back to a CMap it is reading ends
// there. Both are traced.
#pragma once

#include <cstddef>

#include "base/errorcontext.h"
#include "docmodel/interfaces/fontinterfaces.h"
#include "text/cmapdecoding/cmapentry.h"

namespace DOC {

constexpr int kMaxUseCMapDepth = 16;

// What a walk over the levels of a CMap encoding does with each level.
class CCmapLevelVisitor {
public:
    virtual ~CCmapLevelVisitor() = default;
    // One level: its entries, its encoding, and whether it is an identity CMap.
    virtual void Visit(ICmapExtractor& entries, ICmapEncoding& encoding, bool identity) = 0;
};

// Visits the levels of the encoding, the root-most parent first. Parser errors pass on.
void WalkCmapEncoding(ICmapEncoding* encoding, BSE::IErrorContext* context, CCmapLevelVisitor& visitor);

// Traces a chain that is too deep or comes back to itself; true when the chain may go on.
bool CheckUseCMapChain(const void* const* chain, int depth, const void* next);

// True when the entry's low and high code differ only in their last byte; otherwise
// traced ("Not implemented: Range spans more than last byte!").
bool SpansOnlyLastByte(const CCmapEntry& entry);

// The trace of an entry of a kind the consumer has no rule for.
void TraceInvalidRangeType(int kind);

// Reads a CID-keyed font's CMap entries: onCid for each CID range, onNotdef for each notdef
// range; code-space entries are ignored, other kinds traced.
template <class FCid, class FNotdef>
void ForEachCidEntry(ICmapExtractor& entries, FCid onCid, FNotdef onNotdef) {
    for (CCmapEntry e = entries.GetNext(); e.IsValid(); e = entries.GetNext()) {
        if (e.m_nKind == CCmapEntry::eCidRange)
            onCid(e);
        else if (e.m_nKind == CCmapEntry::eNotdef)
            onNotdef(e);
        else if (e.m_nKind != CCmapEntry::eCodeSpace)
            TraceInvalidRangeType(e.m_nKind);
    }
}

// Calls f(first, last, cid) for the codes of a CID range entry, split where the value
// that valueOf gives a CID changes; for codes that differ only in their last byte.
template <class TValue, class FValue, class FInsert>
void ForEachValueSpan(const CCmapEntry& entry, FValue valueOf, FInsert insert) {
    const std::size_t n = entry.m_nLowLength;
    const unsigned int lowLast = entry.m_pLow[n - 1];
    const unsigned int highLast = entry.m_pHigh[n - 1];
    long long cid = entry.m_nValue;
    unsigned int spanFirst = lowLast;
    TValue spanValue = valueOf(cid);
    for (unsigned int b = lowLast + 1; b <= highLast; ++b) {
        const TValue v = valueOf(cid + (b - lowLast));
        if (v != spanValue) {
            insert(spanFirst, b - 1, spanValue);
            spanFirst = b;
            spanValue = v;
        }
    }
    insert(spanFirst, highLast, spanValue);
}

} // namespace DOC
