// A set of codes: one bit per code, kept from the lowest to the highest word of the codes set.
#include "base/codeset.h"

#include <algorithm>
#include <cstring>

#include "base/memory.h"

namespace BSE {

// The member initialisers have already made an empty inline set, so the Release in the assignment
// finds nothing to free.
CCodeSet::CCodeSet(const CCodeSet& other) {
    *this = other;
}

CCodeSet::CCodeSet(CCodeSet&& other) noexcept : m_nCodes(other.m_nCodes), m_nFirst(other.m_nFirst) {
    // The inline words share their bytes with the heap pointer and word count, so this one copy
    // moves either form; the flag in m_nFirst says which it is.
    std::memcpy(m_inline, other.m_inline, sizeof m_inline);
    other.m_inline[0] = other.m_inline[1] = 0;
    // Zeroing m_nFirst also drops kOnHeap, so the source no longer frees the block.
    other.m_nCodes = other.m_nFirst = 0;
}

CCodeSet& CCodeSet::operator=(const CCodeSet& other) {
    if (this == &other)
        return *this;
    if (other.OnHeap()) {
        const size_t nBytes = other.m_heap.m_nWords * sizeof(uint64_t);
        // Allocated and filled before Release, so a throw leaves this set unchanged.
        auto* p = static_cast<uint64_t*>(AllocateOrThrow(nBytes));
        std::memcpy(p, other.m_heap.m_pWords, nBytes);
        Release();
        m_heap.m_pWords = p;
        m_heap.m_nWords = other.m_heap.m_nWords;
    } else {
        Release();
        std::memcpy(m_inline, other.m_inline, sizeof m_inline);
    }
    m_nFirst = other.m_nFirst;
    m_nCodes = other.m_nCodes;
    return *this;
}

CCodeSet& CCodeSet::operator=(CCodeSet&& other) noexcept {
    if (this == &other)
        return *this;
    Release();
    std::memcpy(m_inline, other.m_inline, sizeof m_inline);
    m_nCodes = other.m_nCodes;
    m_nFirst = other.m_nFirst;
    other.m_inline[0] = other.m_inline[1] = 0;
    other.m_nCodes = other.m_nFirst = 0;
    return *this;
}

CCodeSet::~CCodeSet() {
    Release();
}

// The code count stays, because Keep and Resize call this in the middle of their work and still
// need it.
void CCodeSet::Release() {
    if (OnHeap())
        Free(m_heap.m_pWords);
    m_inline[0] = m_inline[1] = 0;
    m_nFirst = 0;
}

void CCodeSet::Keep(uint32_t nFirst, uint32_t nLast) {
    const uint32_t nWords = nLast - nFirst + 1;
    if (nWords <= kInline) {
        // The words are read through WordAt before Release, with 0 for those not kept so far. When
        // a single word is asked for, the one after it comes along too.
        const uint64_t words[kInline] = {WordAt(nFirst), WordAt(static_cast<size_t>(nFirst) + 1)};
        Release();
        std::memcpy(m_inline, words, sizeof words);
        m_nFirst = nFirst;
        return;
    }
    auto* p = static_cast<uint64_t*>(AllocateOrThrow(nWords * sizeof(uint64_t)));
    for (uint32_t k = 0; k < nWords; ++k)
        p[k] = WordAt(static_cast<size_t>(nFirst) + k);
    Release();
    m_heap.m_pWords = p;
    m_heap.m_nWords = nWords;
    m_nFirst = nFirst | kOnHeap;
}

void CCodeSet::SetElsewhere(int nCode) {
    if (nCode < 0)
        return;
    Grow(nCode + 1);
    const uint32_t nWord = static_cast<uint32_t>(nCode) / 64;
    // For a word below the first one kept, the unsigned difference wraps to a huge value, so one
    // comparison catches both sides.
    if (nWord - First() >= WordCount()) {
        // The words to keep: from the lowest to the highest of those set and the new one; when
        // an allocation is needed, at least twice the words kept now (up to the count's).
        const uint64_t* pWords = Words();
        const uint32_t nKept = WordCount();
        uint32_t nLow = nWord, nHigh = nWord;
        bool bUp = true;
        for (uint32_t k = 0; k < nKept; ++k)
            if (pWords[k] != 0) {
                nLow = std::min(nLow, First() + k);
                nHigh = std::max(nHigh, First() + k);
                // True when the new word is the highest in use, which decides the side that gets
                // the spare room.
                bUp = nWord == nHigh;
            }
        const uint32_t nAtLeast = 2 * nKept;
        // With words 10 to 13 in use, setting a code in word 14 needs 5 words and gets 8: 10 to
        // 17, or fewer if the count ends earlier. For word 9 the room goes below instead, giving 6
        // to 13. The count already covers the new code, so the upper limit never cuts off its
        // word.
        if (nHigh - nLow + 1 > kInline && nHigh - nLow + 1 < nAtLeast) {
            const auto nLastWord = static_cast<uint32_t>(WordsFor(m_nCodes) - 1);
            if (bUp)
                nHigh = std::min(nLastWord, nLow + nAtLeast - 1);
            else
                nLow = nHigh >= nAtLeast - 1 ? nHigh - (nAtLeast - 1) : 0;
        }
        Keep(nLow, nHigh);
    }
    Words()[nWord - First()] |= uint64_t{1} << (static_cast<uint32_t>(nCode) % 64);
}

void CCodeSet::Clear(int nCode) {
    if (nCode < 0 || static_cast<uint32_t>(nCode) >= m_nCodes)
        return;
    // Wraps for a word below the first one kept and then fails the test. A word that becomes 0
    // stays kept until Compact or a later Keep narrows the range.
    const uint32_t i = static_cast<uint32_t>(nCode) / 64 - First();
    if (i < WordCount())
        Words()[i] &= ~(uint64_t{1} << (static_cast<uint32_t>(nCode) % 64));
}

void CCodeSet::Resize(int nCount) {
    const uint32_t nCodes = nCount > 0 ? static_cast<uint32_t>(nCount) : 0;
    // Only shrinking touches words: the bits from the count on are kept at 0, so growing just
    // raises the count.
    if (nCodes < m_nCodes) {
        // The words from the count's on are dropped, the codes from the count on in its last
        // word cleared.
        const auto nWords = static_cast<uint32_t>(WordsFor(nCodes));
        // Every word kept lies past the new end, so none survives.
        if (nWords <= First()) {
            Release();
        } else {
            if (OnHeap() && First() + WordCount() > nWords)
                Keep(First(), nWords - 1);
            // Needed after Keep too, since the inline form always holds two words and the second
            // may lie past the new end.
            for (uint32_t k = nWords - First(); k < WordCount(); ++k)
                Words()[k] = 0;
            // For 130 codes with the first word 0, word 2 is masked with 3, leaving codes 128 and
            // 129. At a multiple of 64 the last word is full and needs no mask.
            const uint32_t nLast = nCodes / 64 - First();
            if (nCodes % 64 != 0 && nLast < WordCount())
                Words()[nLast] &= (uint64_t{1} << (nCodes % 64)) - 1;
        }
    }
    m_nCodes = nCodes;
}

void CCodeSet::Compact() {
    if (!OnHeap())
        return;
    const uint64_t* pWords = Words();
    // If words 5 to 12 are kept but only 7 and 8 have bits, Keep(7, 8) brings them back into the
    // set itself and frees the block.
    uint32_t nLow = 0, nHigh = 0;
    bool bAny = false;
    for (uint32_t k = 0; k < m_heap.m_nWords; ++k)
        if (pWords[k] != 0) {
            if (!bAny)
                nLow = First() + k;
            nHigh = First() + k;
            bAny = true;
        }
    if (!bAny)
        Release();
    else if (nHigh - nLow + 1 < m_heap.m_nWords)
        Keep(nLow, nHigh);
}

int CCodeSet::CountSet() const {
    int n = 0;
    const uint64_t* pWords = Words();
    // No mask is needed for the last word, as bits from the count on are 0.
    for (uint32_t k = 0; k < WordCount(); ++k)
        n += __builtin_popcountll(pWords[k]);
    return n;
}

int CCodeSet::Next(int nFrom) const {
    if (nFrom < 0)
        nFrom = 0;
    if (static_cast<uint32_t>(nFrom) >= m_nCodes)
        return -1;
    uint32_t nWord = static_cast<uint32_t>(nFrom) / 64;
    // From code 70, the mask for word 1 hides its low 6 bits, codes 64 to 69. It applies to the
    // starting word only; the loop step resets it to all ones.
    uint64_t nMask = ~uint64_t{0} << (static_cast<uint32_t>(nFrom) % 64);
    // Words before the first one kept are empty, so the search starts there with nothing masked.
    if (nWord < First()) {
        nWord = First();
        nMask = ~uint64_t{0};
    }
    const uint64_t* pWords = Words();
    for (uint32_t k = nWord - First(); k < WordCount(); ++k, nMask = ~uint64_t{0})
        if (const uint64_t w = pWords[k] & nMask)
            return static_cast<int>((static_cast<size_t>(First()) + k) * 64 + static_cast<size_t>(__builtin_ctzll(w)));
    return -1;
}

bool CCodeSet::operator==(const CCodeSet& other) const {
    if (m_nCodes != other.m_nCodes)
        return false;
    // Compares over the span of both sets with 0 for words not kept, so an inline set equals a
    // heap one with the same codes, whatever empty words either keeps.
    const size_t nLow = std::min(First(), other.First());
    const size_t nEnd = std::max(static_cast<size_t>(First()) + WordCount(),
                                 static_cast<size_t>(other.First()) + other.WordCount());
    for (size_t i = nLow; i < nEnd; ++i)
        if (WordAt(i) != other.WordAt(i))
            return false;
    return true;
}

} // namespace BSE
