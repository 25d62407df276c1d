// A set of codes (character codes, CIDs, glyph indexes): one bit per code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace BSE {

// The codes 0 to count - 1 are recorded, each in the set or not; a code outside them is not in
// the set. Only the 64-bit words from the lowest to the highest word of the codes set are kept
// (a code recorded outside them is not in the set): two words in the set itself, more in an
// allocation, which grows by at least its size when a code beyond it is set. A set of many
// fonts' used codes thus takes about the codes' span, not the count. Failed allocation throws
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
        if (nCode < 0 || static_cast<uint32_t>(nCode) >= m_nCodes)
            return false;
        // Below the first word kept, the index wraps past the words kept; with kOnHeap in
        // m_nFirst, past the words in the set itself.
        const uint32_t nWord = static_cast<uint32_t>(nCode) / 64;
        const uint32_t nBit = static_cast<uint32_t>(nCode) % 64;
        if (nWord - m_nFirst < kInline)
            return (m_inline[nWord - m_nFirst] >> nBit & 1) != 0;
        const uint32_t i = nWord - First();
        return OnHeap() && i < m_heap.m_nWords && (m_heap.m_pWords[i] >> nBit & 1) != 0;
    }
    // Puts a code into the set, recording the codes up to it when needed; nothing for a
    // negative code.
    void Set(int nCode) {
        // A code recorded in a word in the set itself is set at once (see Test).
        const uint32_t i = static_cast<uint32_t>(nCode) / 64 - m_nFirst;
        if (nCode >= 0 && static_cast<uint32_t>(nCode) < m_nCodes && i < kInline)
            m_inline[i] |= uint64_t{1} << (static_cast<uint32_t>(nCode) % 64);
        else
            SetElsewhere(nCode);
    }
    // Takes a code out of the set; nothing for a code not recorded.
    void Clear(int nCode);
    // Records the codes below the count (the new ones not in the set); a smaller count changes
    // nothing.
    void Grow(int nCount) {
        if (nCount > 0 && static_cast<uint32_t>(nCount) > m_nCodes)
            m_nCodes = static_cast<uint32_t>(nCount);
    }
    // Records exactly the codes below the count: the codes from the count on are dropped, the
    // new ones are not in the set.
    void Resize(int nCount);
    // Keeps exactly the words from the lowest to the highest word of the codes set (in the set
    // itself when they are two at most); the codes and the count stay.
    void Compact();
    // The number of codes in the set.
    int CountSet() const;
    // The smallest code in the set from nFrom on; -1 when there is none.
    int Next(int nFrom) const;
    // Same count and same codes.
    bool operator==(const CCodeSet& other) const;
    // The bytes the set keeps outside itself (0 while its words are in the set itself).
    size_t GetHeapBytes() const { return OnHeap() ? m_heap.m_nWords * sizeof(uint64_t) : 0; }

private:
    static constexpr uint32_t kInline = 2;
    static constexpr uint32_t kOnHeap = 0x80000000u; // in m_nFirst: the words are in m_heap
    static size_t WordsFor(uint32_t nCodes) { return (static_cast<size_t>(nCodes) + 63) / 64; }

    bool OnHeap() const { return (m_nFirst & kOnHeap) != 0; }
    uint32_t First() const { return m_nFirst & ~kOnHeap; }
    uint32_t WordCount() const { return OnHeap() ? static_cast<uint32_t>(m_heap.m_nWords) : kInline; }
    const uint64_t* Words() const { return OnHeap() ? m_heap.m_pWords : m_inline; }
    uint64_t* Words() { return OnHeap() ? m_heap.m_pWords : m_inline; }
    // The word with the index (0 outside the words kept).
    uint64_t WordAt(size_t i) const {
        const size_t k = i - First();
        return i >= First() && k < WordCount() ? Words()[k] : 0;
    }
    // Set for the other codes: in an allocation, or outside the words kept.
    void SetElsewhere(int nCode);
    // Frees the allocation; the set then keeps no word.
    void Release();
    // Keeps the words nFirst to nLast (each one that is kept now among them).
    void Keep(uint32_t nFirst, uint32_t nLast);

    union {
        uint64_t m_inline[kInline] = {0, 0};
        struct {
            uint64_t* m_pWords;
            size_t m_nWords;
        } m_heap;
    };
    uint32_t m_nCodes = 0;
    // The index of the first word kept, with kOnHeap; the bits from m_nCodes on are 0.
    uint32_t m_nFirst = 0;
};

} // namespace BSE

// The code set is also known without namespace.
using BSE::CCodeSet;
