// What the validator keeps of each font program read in a run, in few bytes: the glyph widths
// as a block that gives every width back bit for bit, and a store that keeps such blocks in
// shared allocations, each distinct block once.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace PDF {

namespace WidthTable {

// The forms of a block (its first byte): every width in glyph order, or a table of the distinct
// widths with one index per glyph of a byte or of two.
enum : unsigned char { kDirect, kByteIndex, kWordIndex };

// The block of the widths (n of them): a header, the widths, and in the tabled form one index
// per glyph into the distinct widths. Each width (or distinct width) is held as a 16-bit
// integer, a float or a double, the smallest that gives it back.
std::vector<unsigned char> Encode(const double* pWidths, size_t n);
// The width of glyph i (below the n that the block was made of).
double WidthOf(const unsigned char* pBlock, size_t i);

} // namespace WidthTable

// Blocks of bytes kept until Clear, each distinct one once (the copies of a program that a
// merged document repeats give equal blocks), in chunks of their own rather than an allocation
// each. Failed allocation throws.
class CBlockStore {
public:
    // The kept block with the bytes (one kept before, or a new copy); the block is not empty.
    const unsigned char* Keep(const std::vector<unsigned char>& block);
    // Frees every block.
    void Clear();

private:
    static constexpr size_t kChunk = 16384;
    std::vector<std::unique_ptr<unsigned char[]>> m_chunks;
    size_t m_nFree = 0; // bytes left at the end of the last chunk
    std::unordered_set<std::string_view> m_blocks;
};

} // namespace PDF
