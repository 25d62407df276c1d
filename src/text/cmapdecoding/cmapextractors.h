// The built-in CMap tables offered through the same pull interface as an embedded CMap
// program: the predefined CMaps with the CMaps they use, and the two-byte identity
// mapping. Neither produces code-space or bf entries, and neither can restart.
#pragma once

#include "base/object.h"
#include "text/cmapdecoding/cmapentry.h"
#include "text/cmaps/cjktables.h"

namespace DOC {

// Walks a predefined CMap record together with its parents, the root-most parent
// first, so that the named CMap's own ranges come last. Per record: one-byte CID
// ranges, two-byte CID ranges (one entry per first byte, the CID linear across rows),
// one-byte notdef ranges, two-byte notdef ranges (not split).
class CStandardCmapExtractor : public ICmapExtractor, public BSE::CObject {
public:
    // A chain longer than this ends there (the built-in chains are far shorter).
    static constexpr int kMaxChain = 16;

    // An unknown name gives an extractor that is empty from the start.
    explicit CStandardCmapExtractor(const char* name);
    ~CStandardCmapExtractor() override;

    void Reset() override;
    CCmapEntry GetNext() override;

    int GetChainLength() const { return m_nStack; }

private:
    CCmapEntry Emit(std::int32_t kind, unsigned int low, unsigned int high, int length, int value);

    const PDF::SPredefinedCMap* m_apStack[kMaxChain] = {};
    int m_nStack = 0;
    int m_nSection = 0;
    int m_nIndex = 0;
    int m_nRow = -1;
    CCodeBuffer m_low;
    CCodeBuffer m_high;
};

// The two-byte identity mapping as 256 rows r00 to rFF with the CIDs r * 256.
class CIdentityCmapExtractor : public ICmapExtractor, public BSE::CObject {
public:
    CIdentityCmapExtractor() = default;
    ~CIdentityCmapExtractor() override;

    void Reset() override;
    CCmapEntry GetNext() override;

private:
    bool m_bFirst = true;
    bool m_bEnd = false;
    unsigned char m_aLow[2] = {0x00, 0x00};
    unsigned char m_aHigh[2] = {0x00, 0xFF};
};

} // namespace DOC
