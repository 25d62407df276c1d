/*
 * Packs arrays of doubles into compact byte blocks and stores equal blocks only once. Encode sorts
 * the distinct values by the smallest type that holds them exactly, then writes either a value
 * table with indexes or the values in a row, whichever is smaller. WidthOf reads one value
 * straight from such a block, relying on the same layout. CBlockStore copies blocks into chunks
 * and returns pointers that stay valid until Clear or the end of the store.
 */
#include "validator/programfacts.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace PDF {

namespace WidthTable {

namespace {

// The block: the form, then the number of doubles, of floats and of all values (32 bits each);
// the values (doubles, then floats, then 16-bit integers); in a tabled form the indexes.
constexpr size_t kHeader = 1 + 3 * sizeof(uint32_t);
// The kinds of value, the widest first.
enum { kDouble, kFloat, kShort };
// Indexed by the kind, so the order must follow the enum.
constexpr size_t kSizes[] = {sizeof(double), sizeof(float), sizeof(int16_t)};

// The smallest kind that gives the width back: an integer of 16 bits (not -0), a float (an
// infinity too; a NaN never), a double.
int KindOf(double w) {
    // For example, 500 is a short, 250.5 a float, and 0.1 a double because its float form differs.
    // NaN fails these comparisons and ends up as a double, which keeps its bits.
    if (w >= INT16_MIN && w <= INT16_MAX && w == std::trunc(w) && !(w == 0 && std::signbit(w)))
        return kShort;
    // The range is tested before the cast, since converting a double beyond the float range is
    // undefined.
    if (std::isinf(w) || (std::fabs(w) <= FLT_MAX && static_cast<double>(static_cast<float>(w)) == w))
        return kFloat;
    return kDouble;
}

double FromBits(uint64_t bits) {
    double w;
    std::memcpy(&w, &bits, sizeof w);
    return w;
}

// Copies by bytes because p may be unaligned. The kind must be able to hold w: its own kind or a
// wider one.
void Put(unsigned char* p, double w, int nKind) {
    if (nKind == kDouble) {
        std::memcpy(p, &w, sizeof w);
    } else if (nKind == kFloat) {
        const float f = static_cast<float>(w);
        std::memcpy(p, &f, sizeof f);
    } else {
        const auto s = static_cast<int16_t>(w);
        std::memcpy(p, &s, sizeof s);
    }
}

// The k-th value of type T at p (unaligned).
template <class T>
T Load(const unsigned char* p, size_t k) {
    T value;
    std::memcpy(&value, p + k * sizeof value, sizeof value);
    return value;
}

uint32_t Count(const unsigned char* pBlock, int i) {
    return Load<uint32_t>(pBlock + 1, static_cast<size_t>(i));
}

} // namespace

// Example: 500, 500, 250.5, 600 has the table 250.5, 500, 600 and the indexes 1, 1, 0, 2. That
// takes 4 + 2 * 2 + 4 = 12 bytes after the header, against 4 * 4 = 16 as floats in a row, so the
// table is used.
std::vector<unsigned char> Encode(const double* pWidths, size_t n) {
    // The distinct widths by their bits (so -0 and 0, or NaNs, stay apart), by kind.
    std::vector<uint64_t> table(n);
    if (n > 0)
        std::memcpy(table.data(), pWidths, n * sizeof(double));
    std::sort(table.begin(), table.end());
    table.erase(std::unique(table.begin(), table.end()), table.end());
    // The sort must be stable: each kind's range stays ordered by bits, which the binary search
    // below depends on.
    std::stable_sort(table.begin(), table.end(),
                     [](uint64_t a, uint64_t b) { return KindOf(FromBits(a)) < KindOf(FromBits(b)); });
    size_t nKinds[3] = {0, 0, 0};
    for (uint64_t bits : table)
        ++nKinds[KindOf(FromBits(bits))];
    size_t nValues = 0;
    for (int k = 0; k < 3; ++k)
        nValues += nKinds[k] * kSizes[k];
    const size_t nIndex = table.size() <= 256 ? 1 : 2;
    const size_t nTabled = nValues + n * nIndex;
    // Every width as the widest kind among them.
    const int nDirectKind = table.empty() ? kShort : KindOf(FromBits(table.front()));
    const size_t nDirect = n * kSizes[nDirectKind];
    // Beyond 0x10000 distinct values a 16-bit index could not reach them all. On a tie the direct
    // form is taken.
    const bool bTabled = table.size() <= 0x10000 && nTabled < nDirect;

    std::vector<unsigned char> block(kHeader + (bTabled ? nTabled : nDirect));
    unsigned char* p = block.data() + kHeader;
    uint32_t counts[3];
    if (bTabled) {
        block[0] = nIndex == 1 ? kByteIndex : kWordIndex;
        counts[0] = static_cast<uint32_t>(nKinds[kDouble]);
        counts[1] = static_cast<uint32_t>(nKinds[kFloat]);
        counts[2] = static_cast<uint32_t>(table.size());
        // Start of each kind's range in the table, with the end as a fourth entry, so a value is
        // searched only among its own kind.
        const size_t nStarts[4] = {0, nKinds[kDouble], nKinds[kDouble] + nKinds[kFloat], table.size()};
        for (size_t k = 0; k < table.size(); ++k) {
            const int nKind = KindOf(FromBits(table[k]));
            Put(p, FromBits(table[k]), nKind);
            p += kSizes[nKind];
        }
        for (size_t i = 0; i < n; ++i) {
            uint64_t bits;
            std::memcpy(&bits, pWidths + i, sizeof bits);
            const int nKind = KindOf(pWidths[i]);
            const auto first = table.begin() + static_cast<std::ptrdiff_t>(nStarts[nKind]);
            const auto last = table.begin() + static_cast<std::ptrdiff_t>(nStarts[nKind + 1]);
            // The exact bits are always present in the table, so lower_bound lands on the value
            // itself.
            const auto k = static_cast<uint16_t>(std::lower_bound(first, last, bits) - table.begin());
            if (nIndex == 1)
                *p++ = static_cast<unsigned char>(k);
            else {
                std::memcpy(p, &k, sizeof k);
                p += sizeof k;
            }
        }
    } else {
        block[0] = kDirect;
        counts[0] = nDirectKind == kDouble ? static_cast<uint32_t>(n) : 0;
        counts[1] = nDirectKind == kFloat ? static_cast<uint32_t>(n) : 0;
        counts[2] = static_cast<uint32_t>(n);
        for (size_t i = 0; i < n; ++i, p += kSizes[nDirectKind])
            Put(p, pWidths[i], nDirectKind);
    }
    std::memcpy(block.data() + 1, counts, sizeof counts);
    return block;
}

// The index i is not checked and must be below the n given to Encode; a tabled block stores the
// count of distinct values, not n.
double WidthOf(const unsigned char* pBlock, size_t i) {
    const size_t nDoubles = Count(pBlock, 0), nFloats = Count(pBlock, 1), nAll = Count(pBlock, 2);
    const unsigned char* pValues = pBlock + kHeader;
    size_t k = i;
    if (pBlock[0] != kDirect) {
        const unsigned char* pIndex = pValues + nDoubles * sizeof(double) + nFloats * sizeof(float) +
                                      (nAll - nDoubles - nFloats) * sizeof(int16_t);
        k = pBlock[0] == kByteIndex ? pIndex[i] : Load<uint16_t>(pIndex, i);
    }
    // Position k runs through doubles, floats and integers in turn; each step skips one group. The
    // direct form fills a single group, so the same steps serve it.
    if (k < nDoubles)
        return Load<double>(pValues, k);
    pValues += nDoubles * sizeof(double);
    k -= nDoubles;
    if (k < nFloats)
        return Load<float>(pValues, k);
    pValues += nFloats * sizeof(float);
    return Load<int16_t>(pValues, k - nFloats);
}

} // namespace WidthTable

// Returns the stored copy if an equal block exists, otherwise copies the bytes in. The set's views
// point into the chunks, whose memory stays put when the vector of chunk pointers grows.
const unsigned char* CBlockStore::Keep(const std::vector<unsigned char>& block) {
    const std::string_view bytes(reinterpret_cast<const char*>(block.data()), block.size());
    const auto it = m_blocks.find(bytes);
    if (it != m_blocks.end())
        return reinterpret_cast<const unsigned char*>(it->data());
    unsigned char* p = nullptr;
    if (block.size() > kChunk / 4) {
        // A large block has a chunk of its own, before the last (which keeps its free bytes).
        auto chunk = std::make_unique<unsigned char[]>(block.size());
        p = chunk.get();
        // The last chunk must remain the one that m_nFree describes, as small blocks are placed at
        // its end.
        m_chunks.insert(m_chunks.empty() ? m_chunks.end() : m_chunks.end() - 1, std::move(chunk));
    } else {
        if (block.size() > m_nFree) {
            m_chunks.push_back(std::make_unique<unsigned char[]>(kChunk));
            m_nFree = kChunk;
        }
        p = m_chunks.back().get() + (kChunk - m_nFree);
        m_nFree -= block.size();
    }
    std::memcpy(p, block.data(), block.size());
    m_blocks.emplace(reinterpret_cast<const char*>(p), block.size());
    return p;
}

// Invalidates all pointers returned by Keep. The views go before the memory they refer to, and
// swapping with empty containers also gives up their capacity.
void CBlockStore::Clear() {
    std::unordered_set<std::string_view>().swap(m_blocks);
    std::vector<std::unique_ptr<unsigned char[]>>().swap(m_chunks);
    m_nFree = 0;
}

} // namespace PDF
