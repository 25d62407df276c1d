// The code-page range table: its telling rows, its order and the sets of bits 22 to 24.
#include <gtest/gtest.h>

#include "text/encodings/codepages.h"

namespace {

unsigned BitsOf(unsigned short unicode) {
    const PDF::SCodePageRange* row = PDF::FindCodePageRange(unicode);
    return row == nullptr ? 0 : row->m_nCodePages;
}

TEST(CodePageTable, TellingRows) {
    const PDF::SCodePageRange& first = PDF::g_codePageRanges[0];
    EXPECT_EQ(first.m_nCodePages, 0x1F01FFu);
    EXPECT_EQ(first.m_nFirst, 0x0000);
    EXPECT_EQ(first.m_nLast, 0x001F);
    EXPECT_EQ(BitsOf(0x0020), 0x1DF01FFu);
    EXPECT_EQ(BitsOf(0x0021), 0x5F01FFu);
    EXPECT_EQ(BitsOf(0x0022), 0x1F01FFu);
    EXPECT_EQ(PDF::g_codePageRanges[PDF::g_nCodePageRangeCount - 1].m_nLast, 0xFFE6);
}

TEST(CodePageTable, Lookups) {
    struct SCase {
        unsigned short unicode;
        unsigned bits;
    } cases[] = {
        {0x00E9, 0x1 | 0x2 | 0x10 | 0x40 | 0x80 | 0x100 | 0x40000}, // e acute: 1252, 1250, 1254, 1256, 1257, 1258, 936
        {0x0410, 0x4 | 0x20000 | 0x40000 | 0x80000},         // Cyrillic A: 1251, 932, 936, 949
        {0x05D0, 0x20},                                        // Hebrew alef: 1255
        {0x0E01, 0x10000},                                     // Thai ko kai: 874
        {0x20AC, 0x1FF | 0x10000 | 0x80000 | 0x100000 | 0x400000}, // the euro sign, also in Symbol
        {0x2660, 0x1000000 | 0x800000 | 0x400000 | 0x80000},  // black spade: bit 24, Symbol, ZapfDingbats, 949
        {0x2701, 0x800000},                                    // upper blade scissors: ZapfDingbats only
        {0x3042, 0x20000 | 0x40000 | 0x80000 | 0x100000},      // hiragana a
        {0xAC00, 0x80000},                                     // hangul ga: 949
        {0xE000, 0x20000},                                     // the first user-defined character of 932
        {0xF000, 0},                                           // private use: no row
        {0xFFFF, 0},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(BitsOf(c.unicode), c.bits) << std::hex << c.unicode;
}

TEST(CodePageTable, RowsSortedDisjointAndMasked) {
    int symbol = 0, dingbats = 0, anyRun = 0;
    for (int i = 0; i < PDF::g_nCodePageRangeCount; ++i) {
        const PDF::SCodePageRange& row = PDF::g_codePageRanges[i];
        ASSERT_LE(row.m_nFirst, row.m_nLast);
        ASSERT_NE(row.m_nCodePages, 0u);
        ASSERT_EQ(row.m_nCodePages & ~PDF::kCodePageRangeMask, 0u) << i;
        if (i > 0) {
            ASSERT_GT(row.m_nFirst, PDF::g_codePageRanges[i - 1].m_nLast) << i;
        }
        const int n = row.m_nLast - row.m_nFirst + 1;
        symbol += (row.m_nCodePages & 0x400000) ? n : 0;
        dingbats += (row.m_nCodePages & 0x800000) ? n : 0;
        anyRun += (row.m_nCodePages & 0x1000000) ? n : 0;
        EXPECT_EQ(PDF::FindCodePageRange(row.m_nFirst), &row);
        EXPECT_EQ(PDF::FindCodePageRange(row.m_nLast), &row);
    }
    EXPECT_EQ(symbol, 189);
    EXPECT_EQ(dingbats, 202);
    EXPECT_EQ(anyRun, 24);
}

} // namespace
