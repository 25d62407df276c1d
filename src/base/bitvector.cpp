// A vector of bits, most significant bit first in each byte.
#include "base/bitvector.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/memory.h"

namespace BSE {

CBitVector::CBitVector(size_t nBits) : m_pHeap(nullptr) {
    std::memset(m_inline, 0, sizeof m_inline);
    SetSize(nBits);
}

CBitVector::CBitVector(const CBitVector& other) : m_pHeap(nullptr) {
    std::memset(m_inline, 0, sizeof m_inline);
    *this = other;
}

CBitVector& CBitVector::operator=(const CBitVector& other) {
    if (this == &other)
        return *this;
    // Dropping to 0 bits first means that growth has no old bytes to carry over; a larger capacity
    // already held is reused.
    SetSize(0);
    SetSize(other.m_nBits);
    std::memcpy(Data(), other.Data(), (other.m_nBits + 7) / 8);
    return *this;
}

CBitVector::~CBitVector() {
    if (m_nCapacity > kInline)
        Free(m_pHeap);
}

bool CBitVector::GetBit(size_t n) const {
    // Bit 10 is in byte 1 under the mask 0x80 >> 2 = 0x20. The size test comes first, so no byte
    // outside the vector is read.
    return n < m_nBits && (Data()[n >> 3] & (0x80u >> (n & 7))) != 0;
}

void CBitVector::SetBit(size_t n, bool bValue) {
    if (n >= m_nBits)
        return;
    unsigned char& b = Data()[n >> 3];
    const unsigned char m = static_cast<unsigned char>(0x80u >> (n & 7));
    b = static_cast<unsigned char>(bValue ? b | m : b & ~m);
}

void CBitVector::SetSize(size_t nBits) {
    // Keeps nBits + 7 from wrapping to a tiny byte count.
    if (nBits > SIZE_MAX - 7)
        ThrowOutOfMemory();
    const size_t oldBits = m_nBits;
    const size_t bytes = (nBits + 7) / 8;
    if (bytes > m_nCapacity) {
        // Doubling keeps repeated growth cheap: 65 bits need 9 bytes, and a capacity of 8 becomes
        // 16.
        size_t cap = m_nCapacity * 2;
        if (cap < bytes)
            cap = bytes;
        unsigned char* p = static_cast<unsigned char*>(AllocateOrThrow(cap));
        const size_t used = (oldBits + 7) / 8;
        std::memcpy(p, Data(), used);
        std::memset(p + used, 0, cap - used);
        if (m_nCapacity > kInline)
            Free(m_pHeap);
        // The pointer overlays the inline bytes, so it is stored only after they were copied.
        m_pHeap = p;
        m_nCapacity = cap;
    }
    m_nBits = nBits;
    // Shrinking leaves old bits in place, so growth must clear them. From 10 to 30 bits, bits 10
    // to 15 are cleared singly, then bytes 2 and 3 whole.
    if (nBits > oldBits) {
        // Clear the added bits: the rest of the old last byte, then whole bytes.
        unsigned char* d = Data();
        size_t n = oldBits;
        for (; n < nBits && (n & 7) != 0; ++n)
            d[n >> 3] = static_cast<unsigned char>(d[n >> 3] & ~(0x80u >> (n & 7)));
        if (n < nBits)
            std::memset(d + (n >> 3), 0, bytes - (n >> 3));
    }
}

} // namespace BSE
