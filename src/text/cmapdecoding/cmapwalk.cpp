/*
 * Resolves a CMap encoding into levels and passes each level's extractor to a visitor. Walk picks
 * the extractor from the encoding's interface and recurses into the used CMap before it opens the
 * encoding's own stream, so a visitor that overwrites earlier mappings ends up with the child's
 * values. The chain array holds the encodings on the current path and is what CheckUseCMapChain
 * searches.
 */
#include "text/cmapdecoding/cmapwalk.h"

#include <cstring>

#include "base/trace.h"
#include "text/cmapdecoding/cmapextractors.h"
#include "text/cmapdecoding/cmapparser.h"

namespace DOC {

namespace {

void Walk(ICmapEncoding* encoding, BSE::IErrorContext* context, CCmapLevelVisitor& visitor,
          const void** chain, int depth) {
    if (encoding == nullptr || !CheckUseCMapChain(chain, depth, encoding))
        return;
    // Must follow the check above, which also keeps depth inside the array of kMaxUseCMapDepth
    // slots.
    chain[depth] = encoding;
    if (auto* standard = dynamic_cast<IStandardCmapEncoding*>(encoding)) {
        const char* name = standard->GetName();
        if (name != nullptr &&
            (std::strcmp(name, "Identity-H") == 0 || std::strcmp(name, "Identity-V") == 0)) {
            BSE::CObjectPtr<CIdentityCmapExtractor> entries(new CIdentityCmapExtractor());
            visitor.Visit(*entries, *encoding, true);
        } else {
            // Gets a single visit, since this extractor goes through the parents of a predefined
            // CMap itself.
            BSE::CObjectPtr<CStandardCmapExtractor> entries(new CStandardCmapExtractor(name));
            visitor.Visit(*entries, *encoding, false);
        }
        return;
    }
    if (auto* custom = dynamic_cast<ICustomCmapEncoding*>(encoding)) {
        BSE::CObjectPtr<ICmapEncoding> parent = custom->GetUseCMap();
        if (parent)
            Walk(parent.Get(), context, visitor, chain, depth + 1);
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> stream = custom->GetStream();
        if (stream) {
            BSE::CObjectPtr<CCmapParser> entries(new CCmapParser(stream.Get(), context));
            visitor.Visit(*entries, *encoding, false);
        }
    }
}

} // namespace

// Depths 0 to 15 pass. Entries are compared by address, so callers must store and pass pointers of
// the same interface type.
bool CheckUseCMapChain(const void* const* chain, int depth, const void* next) {
    if (depth >= kMaxUseCMapDepth) {
        BSE_TRACE("E", "CMap Extractor", "UseCMap chain deeper than %d levels: the rest is ignored.",
                  kMaxUseCMapDepth);
        return false;
    }
    for (int i = 0; i < depth; ++i) {
        if (chain[i] == next) {
            BSE_TRACE("E", "CMap Extractor", "UseCMap chain comes back to itself: the rest is ignored.");
            return false;
        }
    }
    return true;
}

void WalkCmapEncoding(ICmapEncoding* encoding, BSE::IErrorContext* context, CCmapLevelVisitor& visitor) {
    const void* chain[kMaxUseCMapDepth] = {};
    Walk(encoding, context, visitor, chain, 0);
}

bool SpansOnlyLastByte(const CCmapEntry& entry) {
    const std::size_t n = entry.m_nLowLength;
    // The zero test comes first because n - 1 would wrap around. <8140> to <817E> passes, <8140>
    // to <8240> does not; unequal lengths and a low last byte above the high one fail as well.
    if (n == 0 || n != entry.m_nHighLength || std::memcmp(entry.m_pLow, entry.m_pHigh, n - 1) != 0 ||
        entry.m_pLow[n - 1] > entry.m_pHigh[n - 1]) {
        BSE_TRACE("E", "CMap Decoder", "Not implemented: Range spans more than last byte!");
        return false;
    }
    return true;
}

void TraceInvalidRangeType(int kind) {
    BSE_TRACE("E", "CMap Extractor", "Invalid range type %d.", kind);
}

} // namespace DOC
