// A set of codes: one bit per code.
#include "base/codeset.h"

#include <cstring>

#include "base/memory.h"

namespace BSE {

CCodeSet::CCodeSet(const CCodeSet& other) {
    *this = other;
}

CCodeSet::CCodeSet(CCodeSet&& other) noexcept : m_pWords(other.m_pWords), m_nCodes(other.m_nCodes) {
    other.m_pWords = nullptr;
    other.m_nCodes = 0;
}

CCodeSet& CCodeSet::operator=(const CCodeSet& other) {
    if (this == &other)
        return *this;
    const size_t nWords = WordsFor(other.m_nCodes);
    uint64_t* p = nWords > 0 ? static_cast<uint64_t*>(AllocateOrThrow(nWords * sizeof(uint64_t))) : nullptr;
    if (nWords > 0)
        std::memcpy(p, other.m_pWords, nWords * sizeof(uint64_t));
    Free(m_pWords);
    m_pWords = p;
    m_nCodes = other.m_nCodes;
    return *this;
}

CCodeSet& CCodeSet::operator=(CCodeSet&& other) noexcept {
    if (this == &other)
        return *this;
    Free(m_pWords);
    m_pWords = other.m_pWords;
    m_nCodes = other.m_nCodes;
    other.m_pWords = nullptr;
    other.m_nCodes = 0;
    return *this;
}

CCodeSet::~CCodeSet() {
    Free(m_pWords);
}

void CCodeSet::Set(int nCode) {
    if (nCode < 0)
        return;
    Grow(nCode + 1);
    m_pWords[static_cast<uint32_t>(nCode) / 64] |= uint64_t{1} << (static_cast<uint32_t>(nCode) % 64);
}

void CCodeSet::Clear(int nCode) {
    if (nCode < 0 || static_cast<uint32_t>(nCode) >= m_nCodes)
        return;
    m_pWords[static_cast<uint32_t>(nCode) / 64] &= ~(uint64_t{1} << (static_cast<uint32_t>(nCode) % 64));
}

void CCodeSet::Grow(int nCount) {
    if (nCount > 0 && static_cast<uint32_t>(nCount) > m_nCodes)
        Resize(nCount);
}

void CCodeSet::Resize(int nCount) {
    const uint32_t nCodes = nCount > 0 ? static_cast<uint32_t>(nCount) : 0;
    const size_t nOldWords = WordsFor(m_nCodes);
    const size_t nWords = WordsFor(nCodes);
    if (nWords != nOldWords) {
        if (nWords == 0) {
            Free(m_pWords);
            m_pWords = nullptr;
        } else {
            m_pWords = static_cast<uint64_t*>(ReallocateOrThrow(m_pWords, nWords * sizeof(uint64_t)));
            if (nWords > nOldWords)
                std::memset(m_pWords + nOldWords, 0, (nWords - nOldWords) * sizeof(uint64_t));
        }
    }
    // The codes dropped from the last word kept are cleared.
    if (nCodes < m_nCodes && nCodes % 64 != 0)
        m_pWords[nCodes / 64] &= (uint64_t{1} << (nCodes % 64)) - 1;
    m_nCodes = nCodes;
}

int CCodeSet::CountSet() const {
    int n = 0;
    for (size_t i = 0; i < WordsFor(m_nCodes); ++i)
        n += __builtin_popcountll(m_pWords[i]);
    return n;
}

int CCodeSet::Next(int nFrom) const {
    if (nFrom < 0)
        nFrom = 0;
    if (static_cast<uint32_t>(nFrom) >= m_nCodes)
        return -1;
    size_t i = static_cast<uint32_t>(nFrom) / 64;
    uint64_t w = m_pWords[i] & (~uint64_t{0} << (static_cast<uint32_t>(nFrom) % 64));
    const size_t nWords = WordsFor(m_nCodes);
    while (w == 0) {
        if (++i >= nWords)
            return -1;
        w = m_pWords[i];
    }
    return static_cast<int>(i * 64 + static_cast<size_t>(__builtin_ctzll(w)));
}

bool CCodeSet::operator==(const CCodeSet& other) const {
    return m_nCodes == other.m_nCodes &&
           (m_nCodes == 0 || std::memcmp(m_pWords, other.m_pWords, WordsFor(m_nCodes) * sizeof(uint64_t)) == 0);
}

} // namespace BSE
