// A vector of bits, most significant bit first in each byte.
#pragma once

#include <cstddef>

namespace BSE {

// Room for 64 bits inline, a heap block beyond that. Bit n is the bit 0x80 >> (n % 8) of
// byte n / 8. Reading a bit outside the size answers false; setting one there does nothing.
class CBitVector {
public:
    CBitVector() : m_pHeap(nullptr) {}
    explicit CBitVector(size_t nBits);
    CBitVector(const CBitVector& other);
    CBitVector& operator=(const CBitVector& other);
    ~CBitVector();

    // Sets the number of bits (storage (n + 7) / 8 bytes); bits that growth adds are clear.
    // Failed allocation throws the out-of-memory error.
    void SetSize(size_t nBits);
    size_t GetSize() const { return m_nBits; }

    bool GetBit(size_t n) const;
    void SetBit(size_t n, bool bValue);
    // The (GetSize() + 7) / 8 bytes of the vector.
    const unsigned char* GetData() const { return Data(); }

private:
    static constexpr size_t kInline = 8;
    unsigned char* Data() { return m_nCapacity > kInline ? m_pHeap : m_inline; }
    const unsigned char* Data() const { return m_nCapacity > kInline ? m_pHeap : m_inline; }

    union {
        unsigned char* m_pHeap;
        unsigned char m_inline[kInline];
    };
    size_t m_nBits = 0;
    size_t m_nCapacity = kInline; // bytes
};

} // namespace BSE

// The bit vector is also known without namespace.
using BSE::CBitVector;
