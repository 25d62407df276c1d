// A set of codes (character codes, CIDs, glyph indexes): one bit per code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace BSE {

// The codes 0 to count - 1 are recorded, each in the set or not; a code outside them is not in
// the set. The storage is exactly the 64-bit words the count needs. Failed allocation throws
// the out-of-memory error.
class CCodeSet {
public:
    CCodeSet() = default;
    // Records the codes below the count, none in the set.
    explicit CCodeSet(int nCount) { Grow(nCount); }
    CCodeSet(const CCodeSet& other);
    CCodeSet(CCodeSet&& other) noexcept;
    CCodeSet& operator=(const CCodeSet& other);
    CCodeSet& operator=(CCodeSet&& other) noexcept;
    ~CCodeSet();

    // The number of codes recorded.
    int GetCount() const { return static_cast<int>(m_nCodes); }
    bool Test(int nCode) const {
        return nCode >= 0 && static_cast<uint32_t>(nCode) < m_nCodes &&
               (m_pWords[static_cast<uint32_t>(nCode) / 64] >> (static_cast<uint32_t>(nCode) % 64) & 1) != 0;
    }
    // Puts a code into the set, recording the codes up to it when needed; nothing for a
    // negative code.
    void Set(int nCode);
    // Takes a code out of the set; nothing for a code not recorded.
    void Clear(int nCode);
    // Records the codes below the count (the new ones not in the set); a smaller count changes
    // nothing.
    void Grow(int nCount);
    // Records exactly the codes below the count: the codes from the count on are dropped, the
    // new ones are not in the set.
    void Resize(int nCount);
    // The number of codes in the set.
    int CountSet() const;
    // The smallest code in the set from nFrom on; -1 when there is none.
    int Next(int nFrom) const;
    // Same count and same codes.
    bool operator==(const CCodeSet& other) const;

private:
    static size_t WordsFor(uint32_t nCodes) { return (static_cast<size_t>(nCodes) + 63) / 64; }

    uint64_t* m_pWords = nullptr; // WordsFor(m_nCodes) words; the bits from m_nCodes on are 0
    uint32_t m_nCodes = 0;
};

} // namespace BSE

// The code set is also known without namespace.
using BSE::CCodeSet;
