// The predefined and identity CMap extractors: rows of two-byte ranges, parents before
// the named CMap, every record of the built-in tables reproduced, all 256 identity rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "text/cmapdecoding/cmapextractors.h"

namespace {

using BSE::CObjectPtr;
using DOC::CCmapEntry;
using DOC::CIdentityCmapExtractor;
using DOC::CStandardCmapExtractor;

// The tests drain CMap extractors and compare what comes out with entries worked out separately
// from the built-in records in PDF::g_cjkTables. ReadAll turns an extractor's entries into SEntry
// values with integer codes, Expected derives the same list from one record, and ExpectSame
// compares the two field by field. The table tests call Init before they read the number of CMaps,
// since they walk the tables directly. In these entries kind 2 stands for a CID range and kind 3
// for a notdef range.
struct SEntry {
    int m_nKind;
    unsigned int m_nLow, m_nHigh;
    std::size_t m_nLength;
    int m_nValue;
};

// Joins the bytes with the first as the most significant: 81 40 becomes 0x8140. The length is lost
// here, so <41> and <0041> both give 0x41, which is why SEntry keeps m_nLength as well.
unsigned int Code(const unsigned char* p, std::size_t n) {
    unsigned int v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Runs the extractor to its end. The code bytes are turned into integers before the next GetNext
// call, so the result does not rely on the entry's pointers staying usable.
std::vector<SEntry> ReadAll(DOC::ICmapExtractor& x) {
    std::vector<SEntry> out;
    for (CCmapEntry e = x.GetNext(); e.IsValid(); e = x.GetNext()) {
        EXPECT_EQ(e.m_nLowLength, e.m_nHighLength);
        out.push_back({e.m_nKind, Code(e.m_pLow, e.m_nLowLength), Code(e.m_pHigh, e.m_nHighLength),
                       e.m_nLowLength, e.m_nValue});
    }
    // The end must be stable: asking again after the last entry gives another invalid entry, not a
    // restart.
    EXPECT_FALSE(x.GetNext().IsValid());
    return out;
}

std::vector<SEntry> ReadAll(const char* name) {
    CObjectPtr<CStandardCmapExtractor> x(new CStandardCmapExtractor(name));
    return ReadAll(*x);
}

// The entries of one record alone, in the order the extractor gives them.
std::vector<SEntry> Expected(const PDF::SPredefinedCMap& r) {
    // The order of the four blocks matters, since ExpectSame compares by position: one-byte CID
    // ranges, two-byte CID ranges, one-byte notdef ranges, two-byte notdef ranges.
    std::vector<SEntry> out;
    for (int i = 0; i < r.m_nRanges1; ++i)
        out.push_back({2, r.m_pRanges1[i].m_nFirst & 0xFFu, r.m_pRanges1[i].m_nLast & 0xFFu, 1,
                       r.m_pRanges1[i].m_nValue});
    for (int i = 0; i < r.m_nRanges2; ++i) {
        const PDF::SCodeRange& c = r.m_pRanges2[i];
        // Splits a range into one entry for each value of the high byte. For 8140 to 8220 with
        // value 100, row 81 gives 8140 to 81FF with value 100, and row 82 gives 8200 to 8220 with
        // value 100 + 0xC0 = 292.
        for (unsigned int row = c.m_nFirst >> 8; row <= (c.m_nLast >> 8u); ++row) {
            const unsigned int low = row == (c.m_nFirst >> 8u) ? c.m_nFirst : row << 8;
            const unsigned int high = row == (c.m_nLast >> 8u) ? c.m_nLast : (row << 8) | 0xFF;
            // The cast keeps the value within 16 bits, so a sum of 65536 is expected as 0.
            out.push_back({2, low, high, 2, static_cast<unsigned short>(c.m_nValue + (low - c.m_nFirst))});
        }
    }
    for (int i = 0; i < r.m_nNotdef1; ++i)
        out.push_back({3, r.m_pNotdef1[i].m_nFirst & 0xFFu, r.m_pNotdef1[i].m_nLast & 0xFFu, 1,
                       r.m_pNotdef1[i].m_nValue});
    // Notdef ranges are expected whole, with no split into rows, even if their high bytes differ.
    for (int i = 0; i < r.m_nNotdef2; ++i)
        out.push_back({3, r.m_pNotdef2[i].m_nFirst, r.m_pNotdef2[i].m_nLast, 2, r.m_pNotdef2[i].m_nValue});
    return out;
}

void ExpectSame(const std::vector<SEntry>& a, const std::vector<SEntry>& b, const char* name) {
    // The fatal check leaves this helper before the loop could index past the shorter list. It
    // does not end the calling test, which goes on to the next CMap.
    ASSERT_EQ(a.size(), b.size()) << name;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].m_nKind, b[i].m_nKind) << name << " " << i;
        EXPECT_EQ(a[i].m_nLow, b[i].m_nLow) << name << " " << i;
        EXPECT_EQ(a[i].m_nHigh, b[i].m_nHigh) << name << " " << i;
        EXPECT_EQ(a[i].m_nLength, b[i].m_nLength) << name << " " << i;
        EXPECT_EQ(a[i].m_nValue, b[i].m_nValue) << name << " " << i;
    }
}

TEST(StandardCmapExtractor, EveryPredefinedCMapParentsFirst) {
    PDF::g_cjkTables.Init();
    // These counts show that the tables really exercised both cases; without them the test could
    // pass on data with no parents and no ranges over several rows.
    int withParent = 0, spanning = 0;
    for (int i = 0; i < PDF::g_cjkTables.m_nCMaps; ++i) {
        const char* name = PDF::g_cjkTables.m_pCMaps[i].m_szName;
        const PDF::SPredefinedCMap* record = PDF::CCJKTables::GetCMap(name);
        ASSERT_NE(record, nullptr) << name;
        std::vector<SEntry> expected;
        std::vector<const PDF::SPredefinedCMap*> chain;
        // Walks from the named record up to its topmost parent. Inserting at the front turns the
        // order round, so the entries of the topmost parent are expected first and those of the
        // named CMap last.
        for (const PDF::SPredefinedCMap* r = record; r != nullptr;
             r = r->m_szParent ? PDF::CCJKTables::GetCMap(r->m_szParent) : nullptr)
            chain.insert(chain.begin(), r);
        withParent += chain.size() > 1;
        for (const auto* r : chain) {
            const std::vector<SEntry> own = Expected(*r);
            expected.insert(expected.end(), own.begin(), own.end());
            // Counts the ranges whose first and last codes differ in the high byte. A parent's
            // ranges are counted again for each CMap that builds on it, so only "more than zero"
            // has a meaning.
            for (int k = 0; k < r->m_nRanges2; ++k)
                spanning += (r->m_pRanges2[k].m_nFirst >> 8) != (r->m_pRanges2[k].m_nLast >> 8);
        }
        const std::vector<SEntry> got = ReadAll(name);
        ExpectSame(got, expected, name);
        // Every two-byte CID entry lies within one row.
        for (const SEntry& e : got) {
            if (e.m_nKind == 2 && e.m_nLength == 2) {
                EXPECT_EQ(e.m_nLow >> 8, e.m_nHigh >> 8) << name;
            }
        }
    }
    EXPECT_GT(withParent, 0);
    EXPECT_GT(spanning, 0);
}

TEST(StandardCmapExtractor, RangeAcrossRowsStaysLinear) {
    // Find a two-byte range of a built-in CMap that spans rows and check its split.
    PDF::g_cjkTables.Init();
    for (int i = 0; i < PDF::g_cjkTables.m_nCMaps; ++i) {
        const PDF::SPredefinedCMap* r = PDF::CCJKTables::GetCMap(PDF::g_cjkTables.m_pCMaps[i].m_szName);
        // A CMap with a parent would give the parent's entries first and shift the index worked
        // out below. The eight characters compared cover the whole word "Identity", so names with
        // any suffix after it are skipped too.
        if (r->m_szParent != nullptr || std::strncmp(r->m_szName, "Identity", 8) == 0)
            continue;
        for (int k = 0; k < r->m_nRanges2; ++k) {
            const PDF::SCodeRange& c = r->m_pRanges2[k];
            // Takes only ranges that touch exactly two neighbouring rows, so the split must give
            // exactly two entries.
            if ((c.m_nFirst >> 8) + 1 != (c.m_nLast >> 8))
                continue;
            const std::vector<SEntry> got = ReadAll(r->m_szName);
            const unsigned int r1 = r->m_nRanges1;
            std::size_t at = r1;
            // Finds the position of the range in the output: after the one-byte ranges, each
            // earlier two-byte range takes one entry for each row it touches. With two one-byte
            // ranges and one earlier range over three rows, the index is 2 + 3 = 5.
            for (int j = 0; j < k; ++j)
                at += (r->m_pRanges2[j].m_nLast >> 8) - (r->m_pRanges2[j].m_nFirst >> 8) + 1;
            ASSERT_LT(at + 1, got.size());
            EXPECT_EQ(got[at].m_nLow, c.m_nFirst);
            EXPECT_EQ(got[at].m_nHigh, (c.m_nFirst & 0xFF00u) | 0xFF);
            EXPECT_EQ(got[at].m_nValue, c.m_nValue);
            EXPECT_EQ(got[at + 1].m_nLow, c.m_nLast & 0xFF00u);
            EXPECT_EQ(got[at + 1].m_nHigh, c.m_nLast);
            // The second entry goes on counting where the first stopped. If the range starts at
            // 81F0, row 82 starts 0x10 codes later, so its value is 16 higher.
            EXPECT_EQ(got[at + 1].m_nValue, c.m_nValue + ((c.m_nLast & 0xFF00u) - c.m_nFirst));
            // One matching range is enough; the failure after the loop is reached only when no
            // CMap has one.
            return;
        }
    }
    FAIL() << "no range over two rows in the tables";
}

TEST(StandardCmapExtractor, UnknownNameIsEmpty) {
    EXPECT_TRUE(ReadAll("No-Such-CMap").empty());
    // A null name is treated like an unknown one: the extractor can be made and has no entries.
    EXPECT_TRUE(ReadAll(nullptr).empty());
    CObjectPtr<CStandardCmapExtractor> x(new CStandardCmapExtractor("UniJIS-UCS2-H"));
    // Reset throws an int even for a CMap name that exists and before anything was read, so an
    // extractor serves for a single pass.
    EXPECT_THROW(x->Reset(), int);
}

TEST(IdentityCmapExtractor, AllTwoByteRows) {
    CObjectPtr<CIdentityCmapExtractor> x(new CIdentityCmapExtractor());
    const std::vector<SEntry> rows = ReadAll(*x);
    // Fatal, because the loop and rows.back() below rely on the entries being there.
    ASSERT_EQ(rows.size(), 256u);
    // The value equals the first code of the row: row 0x12 covers 1200 to 12FF and starts at 4608.
    for (unsigned int r = 0; r < 256; ++r) {
        EXPECT_EQ(rows[r].m_nKind, 2);
        EXPECT_EQ(rows[r].m_nLow, r << 8);
        EXPECT_EQ(rows[r].m_nHigh, (r << 8) | 0xFF);
        EXPECT_EQ(rows[r].m_nValue, static_cast<int>(r * 256));
    }
    EXPECT_EQ(rows.back().m_nLow, 0xFF00u);
    // The last row starts at 65280, which shows that the value is not squeezed into a signed
    // 16-bit number.
    EXPECT_EQ(rows.back().m_nValue, 65280);
    EXPECT_THROW(x->Reset(), int);
}

} // namespace
