// The code tables: lookups of the code lengths, range leaves, overrides, removal,
// pushed-down leaves, code-length conflicts and the bound on the number of tables.
#include <gtest/gtest.h>

#include <string>

#include "doubles.h"
#include "text/cmapdecoding/cmapdecoder.h"
#include "text/cmapdecoding/metrics.h"

namespace {

using cmapdecodingtest::Hex;
using Table = DOC::CCmapDecoder<std::uint32_t>;

// m_nLength keeps the sign of Lookup's result: above zero it is the number of bytes the code took,
// 0 means that no code matches, and -1 means that the input ends inside a longer code.
struct SResult {
    int m_nLength;
    std::uint32_t m_nValue;
};

SResult Look(const Table& t, const std::string& hex) {
    const std::string b = Hex(hex);
    std::uint32_t v = 0;
    const int n = t.Lookup(reinterpret_cast<const unsigned char*>(b.data()), b.size(), v);
    // On a miss the value is forced to 0, so no check can depend on what Lookup left in v.
    return {n, n > 0 ? v : 0};
}

// ASSERT_EQ needs a function returning void. On a mismatch it leaves only this helper, so the
// calling test goes on without the range. One length serves both ends, which is why they must be
// equally long.
void Insert(Table& t, const std::string& low, const std::string& high, std::uint32_t value, bool range = true,
            bool override = true) {
    const std::string l = Hex(low), h = Hex(high);
    ASSERT_EQ(l.size(), h.size());
    t.InsertRange(reinterpret_cast<const unsigned char*>(l.data()),
                  reinterpret_cast<const unsigned char*>(h.data()), l.size(), value, range, override);
}

void Remove(Table& t, const std::string& low, const std::string& high) {
    const std::string l = Hex(low), h = Hex(high);
    t.RemoveRange(reinterpret_cast<const unsigned char*>(l.data()),
                  reinterpret_cast<const unsigned char*>(h.data()), l.size());
}

// A macro rather than a function, so that a failure names the line of the test. The value is
// compared only when a code was found; the v given with a length of 0 or -1 is never looked at.
#define EXPECT_LOOKUP(t, hex, n, v)                                                                          \
    do {                                                                                                     \
        const SResult r_ = Look(t, hex);                                                                     \
        EXPECT_EQ(r_.m_nLength, n) << hex;                                                                   \
        if (r_.m_nLength > 0) {                                                                              \
            EXPECT_EQ(r_.m_nValue, static_cast<std::uint32_t>(v)) << hex;                                    \
        }                                                                                                    \
    } while (0)

TEST(CmapDecoder, CellSizes) {
    // 1280 is 256 times 5 and 2304 is 256 times 9: per cell one byte more than the 4 or 8 bytes of
    // the value. Padding in a cell would break these sums.
    EXPECT_EQ(DOC::CCmapDecoder<std::uint32_t>::kTableSize, 1280u);
    EXPECT_EQ(DOC::CCmapDecoder<double>::kTableSize, 2304u);
    EXPECT_EQ(DOC::CCmapDecoder<DOC::CVerticalMetrics>::kTableSize, 6400u);
}

TEST(CmapDecoder, MixedCodeLengths) {
    Table t;
    Insert(t, "00", "80", 0);
    Insert(t, "8140", "9FFC", 1000);
    EXPECT_LOOKUP(t, "41", 1, 0x41);
    // The value grows with the distance from the low code: 0x8141 - 0x8140 = 1. The same first
    // byte without a second one gives -1, while A0 starts no code and gives 0.
    EXPECT_LOOKUP(t, "8141", 2, 1000 + 1);
    EXPECT_LOOKUP(t, "81", -1, 0);
    EXPECT_LOOKUP(t, "A0", 0, 0);
    // Rectangular: the second byte runs 40 to FC under every first byte.
    EXPECT_LOOKUP(t, "9FFC", 2, 1000 + 0x1EBC);
    // 823F and 82FD lie between 8140 and 9FFC as numbers, but their second bytes fall just outside
    // 40 to FC. The gaps still count in the values: 9FFC is 0x1EBC above 8140.
    EXPECT_LOOKUP(t, "823F", 0, 0);
    EXPECT_LOOKUP(t, "82FD", 0, 0);
    // A code that ends inside the input is consumed whatever follows.
    EXPECT_LOOKUP(t, "414243", 1, 0x41);
}

TEST(CmapDecoder, WholeRangeIsOneCellPerFirstByte) {
    Table t;
    Insert(t, "0000", "FFFF", 7);
    // The count stays at the one table that an empty decoder has, yet the code length is kept: 12
    // alone is an unfinished code.
    EXPECT_EQ(t.GetTableCount(), 1u);
    EXPECT_LOOKUP(t, "1234", 2, 7 + 0x1234);
    EXPECT_LOOKUP(t, "FFFF", 2, 7 + 0xFFFF);
    EXPECT_LOOKUP(t, "12", -1, 0);
    Table four;
    Insert(four, "00000000", "FFFFFFFF", 1);
    EXPECT_EQ(four.GetTableCount(), 1u);
    EXPECT_LOOKUP(four, "01020304", 4, 1 + 0x01020304);
}

TEST(CmapDecoder, OverrideSplitsRanges) {
    Table t;
    Insert(t, "20", "7E", 100);
    Insert(t, "41", "41", 5);
    EXPECT_LOOKUP(t, "41", 1, 5);
    // The cells after the split still count from the old low code: 0x42 - 0x20 = 0x22.
    EXPECT_LOOKUP(t, "42", 1, 100 + 0x22);
    // Without override only codes without value take the new one.
    Insert(t, "10", "30", 900, true, false);
    // The new range overlaps the old one from 20 to 30. Codes 10 to 1F take 900 to 90F, and 20
    // keeps its 100.
    EXPECT_LOOKUP(t, "10", 1, 900);
    EXPECT_LOOKUP(t, "1F", 1, 900 + 0xF);
    EXPECT_LOOKUP(t, "20", 1, 100);
    // A single value (no range flag) is the same for all codes.
    Insert(t, "60", "62", 3, false);
    EXPECT_LOOKUP(t, "62", 1, 3);
}

TEST(CmapDecoder, NonOverrideFillsOnlyEmptyCellsBelowLinks) {
    Table t;
    Insert(t, "8140", "8140", 1);
    Insert(t, "8100", "81FF", 50, true, false);
    EXPECT_LOOKUP(t, "8140", 2, 1);
    // The first insert has already made a table below 81, so the second has to go down into it and
    // fill around 40. 8141 counts from 8100, not from the occupied cell.
    EXPECT_LOOKUP(t, "8141", 2, 50 + 0x41);
    EXPECT_LOOKUP(t, "813F", 2, 50 + 0x3F);
}

TEST(CmapDecoder, ShorterCodeReplacedByLongerOne) {
    Table t;
    Insert(t, "81", "81", 9);
    Insert(t, "8140", "817E", 200);
    EXPECT_LOOKUP(t, "8140", 2, 200);
    EXPECT_LOOKUP(t, "81", -1, 0);
    // The old value 9 of the one-byte code is not passed on to the codes below it; 8120 has no
    // value at all.
    EXPECT_LOOKUP(t, "8120", 0, 0);
    // And a shorter code over a longer one replaces the link.
    Insert(t, "81", "81", 4);
    EXPECT_LOOKUP(t, "8140", 1, 4);
}

TEST(CmapDecoder, RemoveSplitsRangeLeaves) {
    Table t;
    Insert(t, "8100", "81FF", 1000);
    Remove(t, "8150", "815F");
    EXPECT_LOOKUP(t, "814F", 2, 1000 + 0x4F);
    EXPECT_LOOKUP(t, "8150", 0, 0);
    EXPECT_LOOKUP(t, "815F", 0, 0);
    // The part after the hole keeps counting from 8100, so 8160 is still 1000 + 0x60.
    EXPECT_LOOKUP(t, "8160", 2, 1000 + 0x60);
    // A whole removed link cuts off its subtree.
    Remove(t, "8100", "81FF");
    EXPECT_LOOKUP(t, "8160", 0, 0);
    // Removing from empty cells makes no tables.
    Table e;
    Remove(e, "8150", "815F");
    // A decoder starts with one table, and a removal that finds nothing leaves it at that.
    EXPECT_EQ(e.GetTableCount(), 1u);
}

TEST(CmapDecoder, PushedDownRangeKeepsLinearValues) {
    Table t;
    Insert(t, "000000", "FFFFFF", 10);
    Insert(t, "123456", "123456", 1);
    EXPECT_LOOKUP(t, "123456", 3, 1);
    EXPECT_LOOKUP(t, "123457", 3, 10 + 0x123457);
    EXPECT_LOOKUP(t, "1233FF", 3, 10 + 0x1233FF);
    EXPECT_LOOKUP(t, "12FF00", 3, 10 + 0x12FF00);
    // The three tables are the first one, one below 12 and one below 1234. The neighbours at both
    // levels keep the values of the original range, such as 10 + 0x1233FF.
    EXPECT_EQ(t.GetTableCount(), 3u);
}

TEST(CmapDecoder, OddLengthsAreNotStored) {
    Table t;
    Insert(t, "", "", 1);
    const std::string seventeen(17, '\x01');
    t.InsertRange(reinterpret_cast<const unsigned char*>(seventeen.data()),
                  reinterpret_cast<const unsigned char*>(seventeen.data()), 17, 1, false, true);
    EXPECT_EQ(t.GetTableCount(), 1u);
    // Had the code of seventeen 01 bytes been stored, 01 would be its beginning and give -1; 0
    // shows that no trace is left. Empty input gives -1 like any unfinished code.
    EXPECT_LOOKUP(t, "01", 0, 0);
    EXPECT_LOOKUP(t, "", -1, 0);
}

TEST(CmapDecoder, StopsGrowingAtTheTableBound) {
    Table t;
    // Three-byte codes, each first-and-second-byte pair in a table of its own.
    for (unsigned int a = 0; a < 256; ++a) {
        // Each round needs one table for the second byte and 256 for the third, 257 in all. With
        // the first table, the rounds up to FE make 1 + 255 * 257 = 65536, and the round for FF
        // would need 257 more.
        char low[3] = {static_cast<char>(a), 0, 1};
        char high[3] = {static_cast<char>(a), static_cast<char>(0xFF), 1};
        t.InsertRange(reinterpret_cast<const unsigned char*>(low),
                      reinterpret_cast<const unsigned char*>(high), 3, a, false, true);
    }
    EXPECT_TRUE(t.IsFull());
    EXPECT_EQ(t.GetTableCount(), Table::kMaxTables);
    // What was stored before the bound stays.
    EXPECT_LOOKUP(t, "000001", 3, 0);
    EXPECT_LOOKUP(t, "FE7701", 3, 0xFE);
    // Codes that would need another table stay as they were.
    EXPECT_LOOKUP(t, "FFFF01", 0, 0);
    // 0 and not -1: the failed insert leaves no link behind that would make FFFF look like the
    // start of a code.
    EXPECT_LOOKUP(t, "FFFF", 0, 0);
}

TEST(CmapDecoder, VariantsAdvanceByTheirRule) {
    DOC::CCmapDecoder<double> widths;
    const unsigned char low[2] = {0x10, 0x00}, high[2] = {0x10, 0xFF};
    widths.InsertRange(low, high, 2, 500.0, true, true);
    double w = 0;
    const unsigned char code[2] = {0x10, 0x05};
    EXPECT_EQ(widths.Lookup(code, 2, w), 2);
    // Code 1005 is 5 above 1000, so a number advances to 505; the sum is exact in a double.
    EXPECT_EQ(w, 505.0);
    DOC::CCmapDecoder<DOC::CVerticalMetrics> vertical;
    vertical.InsertRange(low, high, 2, DOC::CVerticalMetrics{-1000, 250, 880}, true, true);
    DOC::CVerticalMetrics m;
    EXPECT_EQ(vertical.Lookup(code, 2, m), 2);
    // Vertical metrics stay the same for all codes of a range, even with the range flag set. The
    // extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(m, (DOC::CVerticalMetrics{-1000, 250, 880}));
}

} // namespace
