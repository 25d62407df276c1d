// The range list under every CMap class: adding with and without resolution of
// disagreeing overlaps, merging, lookups, and the same results as the plain
// algorithm (every earlier entry compared) on random input, large lists included.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "../../base/trace_capture.h"
#include "text/cmaps/tounicode.h"

namespace {

using PDF::SCodeRange;
using CRangeList = PDF::CToUnicode::CRangeList;

using Ranges = std::vector<std::vector<int>>;

// Turns the list into plain integers in list order, so that a comparison covers the order of the
// entries too and a failure prints readable numbers.
Ranges Entries(const CRangeList& list) {
    Ranges out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back({list[i].m_nFirst, list[i].m_nLast, list[i].m_nValue});
    return out;
}

// The algorithm as written: continue the last entry, else append; with resolve,
// compare the newest entry with every earlier one, from the first on.
struct CPlainList {
    // The entries stay in the order in which they were added and are not sorted. The real list
    // must show the same order.
    std::vector<SCodeRange> e;

    // Returns false when an earlier entry had to give way to the new one, and true otherwise, also
    // when nothing was to be resolved.
    bool Add(int first, int last, int value, bool resolve) {
        // The new range continues the last entry if both run forwards, the codes are adjacent and
        // the values go on without a jump. For {1, 5, 10} that means first code 6 and value 10 + 4
        // + 1 = 15.
        if (!e.empty() && last >= first && e.back().m_nLast >= e.back().m_nFirst &&
            first == e.back().m_nLast + 1 &&
            value == e.back().m_nValue + (e.back().m_nLast - e.back().m_nFirst) + 1) {
            e.back().m_nLast = static_cast<unsigned short>(last);
        } else {
            e.push_back(SCodeRange{static_cast<unsigned short>(first), static_cast<unsigned short>(last),
                                   static_cast<unsigned short>(value)});
        }
        if (!resolve || last < first)
            return true;
        const size_t ni = e.size() - 1;
        // A copy, because the loop below appends to and erases from the vector, which would leave
        // a reference to the newest entry pointing at the wrong place. After a continuation this
        // is the whole extended entry, not just the added part.
        const SCodeRange n = e[ni];
        bool result = true;
        size_t i = 0;
        // Entries behind this index are tails split off in this same call. They lie outside the
        // new range and need no check.
        size_t end = ni; // index of the newest entry
        while (i < end) {
            SCodeRange& x = e[i];
            const bool overlap =
                x.m_nLast >= x.m_nFirst && n.m_nLast >= x.m_nFirst && x.m_nLast >= n.m_nFirst;
            // Value minus first code is constant along a range, so two ranges give the same values
            // on shared codes exactly when these differences match. The difference may be
            // negative, hence the int.
            const bool disagree = int(x.m_nValue) - x.m_nFirst != int(n.m_nValue) - n.m_nFirst;
            if (overlap && disagree) {
                result = false;
                // The new range lies strictly inside the old one, which is split. {0x10, 0x3F, 0}
                // around a new 0x20 to 0x2F keeps 0x10 to 0x1F, and its tail from 0x30 is appended
                // with the value 0x30 - 0x10 = 32.
                if (x.m_nFirst < n.m_nFirst && x.m_nLast > n.m_nLast) {
                    e.push_back(
                        SCodeRange{static_cast<unsigned short>(n.m_nLast + 1), x.m_nLast,
                                   static_cast<unsigned short>(x.m_nValue + (n.m_nLast + 1 - x.m_nFirst))});
                    // Goes through the index again because the push_back above may have moved the
                    // entries and left x dangling.
                    e[i].m_nLast = static_cast<unsigned short>(n.m_nFirst - 1);
                } else if (x.m_nFirst < n.m_nFirst) {
                    x.m_nLast = static_cast<unsigned short>(n.m_nFirst - 1);
                } else if (x.m_nLast > n.m_nLast) {
                    // The value is moved before the first code, since the sum needs the old first
                    // code. {10, 20, 0} cut by a range ending at 12 becomes {13, 20, 3}.
                    x.m_nValue = static_cast<unsigned short>(x.m_nValue + (n.m_nLast + 1 - x.m_nFirst));
                    x.m_nFirst = static_cast<unsigned short>(n.m_nLast + 1);
                } else {
                    // The old entry is covered completely. Erasing it moves everything behind it
                    // down by one, so the end index drops and i stays to look at the entry that
                    // moved into its place.
                    e.erase(e.begin() + static_cast<long>(i));
                    --end;
                    continue;
                }
            }
            ++i;
        }
        return result;
    }
    Ranges Get() const {
        Ranges out;
        for (const auto& r : e)
            out.push_back({r.m_nFirst, r.m_nLast, r.m_nValue});
        return out;
    }
};

TEST(RangeListTest, AddContinuesAndResolves) {
    struct Step {
        int first, last, value;
        bool resolve;
        bool answer;
    };
    // Each step lists the arguments of Add and its expected answer. In the last case the range
    // from 6 first continues {1, 5, 50}, and the extended entry 1 to 104 then cuts 100 to 110 down
    // to 105 to 110 with value 5.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Ranges expected;
    } cases[] = {
        {"continues the last entry", {{1, 5, 10, false, true}, {6, 9, 15, false, true}}, {{1, 9, 10}}},
        {"a gap starts a new entry",
         {{1, 5, 10, false, true}, {7, 9, 16, false, true}},
         {{1, 5, 10}, {7, 9, 16}}},
        {"another value starts a new entry",
         {{1, 5, 10, false, true}, {6, 9, 20, false, true}},
         {{1, 5, 10}, {6, 9, 20}}},
        {"split around the new entry",
         {{0x10, 0x3F, 0, false, true}, {0x20, 0x2F, 100, true, false}},
         {{0x10, 0x1F, 0}, {0x20, 0x2F, 100}, {0x30, 0x3F, 32}}},
        {"cut at the end", {{1, 10, 0, false, true}, {5, 20, 100, true, false}}, {{1, 4, 0}, {5, 20, 100}}},
        {"cut at the start",
         {{10, 20, 0, false, true}, {5, 12, 100, true, false}},
         {{13, 20, 3}, {5, 12, 100}}},
        {"removed inside", {{10, 20, 0, false, true}, {5, 30, 100, true, false}}, {{5, 30, 100}}},
        {"agreeing overlaps stay",
         {{10, 20, 0, false, true}, {15, 25, 5, true, true}},
         {{10, 20, 0}, {15, 25, 5}}},
        {"without resolve nothing gives way",
         {{10, 20, 0, false, true}, {15, 25, 100, false, true}},
         {{10, 20, 0}, {15, 25, 100}}},
        {"extension resolves too",
         {{100, 110, 0, false, true}, {1, 5, 50, false, true}, {6, 104, 55, true, false}},
         {{105, 110, 5}, {1, 104, 50}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRangeList list;
        for (const auto& s : c.steps)
            EXPECT_EQ(list.Add(s.first, s.last, s.value, s.resolve), s.answer);
        EXPECT_EQ(Entries(list), c.expected);
    }
}

TEST(RangeListTest, MergeAndItsConflicts) {
    // In each conflicting case the longer range keeps its codes, whichever was added first. {5,
    // 22, 100} is shorter than {1, 20, 0}, so only 21 and 22 remain of it, with the value 100 + 16
    // = 116. The answer is false as soon as there was a conflict.
    struct Case {
        Ranges input;
        Ranges expected;
        bool answer;
    } cases[] = {
        {{{0x20, 0x21, 0x41}, {0x22, 0x23, 0x43}}, {{0x20, 0x23, 0x41}}, true},
        {{{0x10, 0x1F, 0x41}, {0x18, 0x18, 0x30}}, {{0x10, 0x1F, 0x41}}, false},
        {{{0x10, 0x11, 0x41}, {0x11, 0x20, 0x100}}, {{0x10, 0x10, 0x41}, {0x11, 0x20, 0x100}}, false},
        {{{5, 6, 1}, {5, 9, 1}}, {{5, 9, 1}}, true},
        {{{5, 9, 1}, {5, 6, 7}}, {{5, 9, 1}}, false},
        {{{5, 6, 7}, {5, 9, 1}}, {{5, 9, 1}}, false},
        {{{1, 10, 0}, {5, 20, 100}}, {{1, 4, 0}, {5, 20, 100}}, false},
        {{{1, 20, 0}, {5, 22, 100}}, {{1, 20, 0}, {21, 22, 116}}, false},
        {{{1, 40, 0}, {5, 25, 100}}, {{1, 40, 0}}, false},
        {{{30, 40, 0}, {1, 5, 7}, {6, 8, 12}}, {{1, 8, 7}, {30, 40, 0}}, true},
    };
    for (const auto& c : cases) {
        CRangeList list;
        // Adding without resolution lets the overlaps reach Merge. Ranges that simply continue the
        // last entry are already joined by Add.
        for (const auto& r : c.input)
            list.Add(r[0], r[1], r[2], false);
        EXPECT_EQ(list.Merge(), c.answer);
        EXPECT_EQ(Entries(list), c.expected);
    }
    pdfa_test::CTraceCapture trace;
    CRangeList list;
    list.Add(0x10, 0x1F, 0x41, false);
    list.Add(0x18, 0x18, 0x30, false);
    // The name given to Merge becomes the source of the trace. The message shows the value the
    // kept range has at the code, 0x41 + 8 = 0x49, against the one that is dropped.
    list.Merge("ToUnicode CMap");
    EXPECT_TRUE(trace.Has("D", "ToUnicode CMap", "Conflicting range 0x0018 - 0x0018: 0x0049 vs. 0x0030"));
}

TEST(RangeListTest, FindSortAppendRemove) {
    CRangeList list;
    list.Add(50, 60, 1, false);
    list.Add(10, 20, 2, false);
    list.Add(10, 12, 3, false);
    list.Sort();
    // Sorting goes by first code. Of the two ranges starting at 10 the one that ends earlier comes
    // first, although it was added later.
    EXPECT_EQ(Entries(list), (Ranges{{10, 12, 3}, {10, 20, 2}, {50, 60, 1}}));
    // Find returns the index of an entry and relies on the sorted order made above. Codes in a
    // gap, before the first and after the last entry all give -1.
    EXPECT_EQ(list.Find(55), 2);
    EXPECT_EQ(list.Find(30), -1);
    EXPECT_EQ(list.Find(5), -1);
    EXPECT_EQ(list.Find(61), -1);
    // Append hands out a reference to a new entry for the caller to fill. Starting at 70, behind
    // all others, it keeps the list sorted.
    SCodeRange& e = list.Append();
    e = SCodeRange{70, 80, 9};
    EXPECT_EQ(list.GetCount(), 4);
    list.RemoveAt(0);
    EXPECT_EQ(Entries(list), (Ranges{{10, 20, 2}, {50, 60, 1}, {70, 80, 9}}));
    CRangeList copy(list);
    EXPECT_EQ(Entries(copy), Entries(list));
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.Find(10), -1);
}

// The list gives the same entries as the plain algorithm, for small and large lists
// (where the coverage bitmap skips scans), with and without resolution mixed in.
TEST(RangeListTest, SameAsThePlainAlgorithm) {
    std::mt19937 random(1234);
    for (int round = 0; round < 60; ++round) {
        CRangeList list;
        CPlainList plain;
        // Every third round squeezes the ranges into 400 codes, so that overlaps, splits and
        // removals pile up. The other rounds spread them over 60000 codes.
        const int span = round % 3 == 0 ? 400 : 60000;
        const int adds = 50 + static_cast<int>(random() % 400);
        for (int i = 0; i < adds; ++i) {
            const int first = static_cast<int>(random() % span);
            // Three of four ranges span one to three codes, the rest up to 50, which gives both
            // tiny cuts and ranges that cover several earlier ones.
            const int length =
                random() % 4 == 0 ? static_cast<int>(random() % 50) : static_cast<int>(random() % 3);
            const int last = std::min(0xFFFF, first + length);
            const int value = static_cast<int>(random() % 1000);
            const bool resolve = random() % 5 != 0;
            const bool a = list.Add(static_cast<unsigned short>(first), static_cast<unsigned short>(last),
                                    static_cast<unsigned short>(value), resolve);
            const bool b = plain.Add(first, last, value, resolve);
            // The answers and the complete lists are compared after every single add, so a failure
            // names the step that first differs and not a later consequence.
            ASSERT_EQ(a, b) << "round " << round << " add " << i;
            ASSERT_EQ(Entries(list), plain.Get()) << "round " << round << " add " << i;
            // Now and then a sequential run, as ToUnicode ranges come.
            if (random() % 50 == 0) {
                const int start = static_cast<int>(random() % 60000);
                for (int k = 0; k < 100; ++k) {
                    // Value and code rise together, so from the second step on each add extends
                    // the entry of the one before and resolution runs again on the grown entry.
                    // The highest code is 59999 + 99, still within 16 bits.
                    list.Add(static_cast<unsigned short>(start + k), static_cast<unsigned short>(start + k),
                             static_cast<unsigned short>(k + 7), true);
                    plain.Add(start + k, start + k, k + 7, true);
                }
                ASSERT_EQ(Entries(list), plain.Get());
            }
        }
    }
}

TEST(RangeListTest, OverlapWorkIsBounded) {
    // Ever new ranges over the same codes that agree with each other: they all stay,
    // and without the bound every add would scan the growing list.
    pdfa_test::CTraceCapture trace;
    CRangeList list;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200000; ++i) {
        // The value equals the first code, so all ranges agree and none is ever cut. Each begins
        // before the previous one ends, so none continues it either, and the list grows with every
        // add.
        const unsigned short first = static_cast<unsigned short>(i % 1000);
        list.Add(first, static_cast<unsigned short>(first + 5), first, true);
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Scanning all earlier entries would take about 200000 * 200000 / 2 = 20 billion comparisons.
    // The limit is wide enough for a slow machine but not meant for that amount.
    EXPECT_LT(seconds, 20.0);
    EXPECT_TRUE(trace.Has("E", "Ranges", "Too many overlapping ranges; further ranges are not resolved."));
    // Lookups still answer.
    list.Merge();
    // Code 3 lies in the very first range, 0 to 5, and must still be found after the bound was
    // reached and the list merged.
    EXPECT_GE(list.Find(3), 0);
}

} // namespace
