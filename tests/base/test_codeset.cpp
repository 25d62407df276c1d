#include "base/codeset.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace {

// Every read of the set against a model with one bool per recorded code: count, membership
// (also outside the count), the number in the set and the walk with Next.
void ExpectSame(const CCodeSet& set, const std::vector<bool>& model, const char* szWhat) {
    ASSERT_EQ(set.GetCount(), static_cast<int>(model.size())) << szWhat;
    int nSet = 0;
    std::vector<int> walked, expected;
    for (int c = -2; c < static_cast<int>(model.size()) + 130; ++c) {
        const bool bIn = c >= 0 && c < static_cast<int>(model.size()) && model[static_cast<size_t>(c)];
        ASSERT_EQ(set.Test(c), bIn) << szWhat << " code " << c;
        if (bIn) {
            ++nSet;
            expected.push_back(c);
        }
    }
    EXPECT_EQ(set.CountSet(), nSet) << szWhat;
    for (int c = set.Next(0); c >= 0; c = set.Next(c + 1))
        walked.push_back(c);
    EXPECT_EQ(walked, expected) << szWhat;
}

TEST(CodeSet, GrowSetClearAndResizeAcrossWords) {
    CCodeSet set;
    std::vector<bool> model;
    ExpectSame(set, model, "empty");
    EXPECT_EQ(set.Next(0), -1);

    // Setting beyond the count records the codes up to it; a negative code changes nothing.
    set.Set(-1);
    set.Set(63);
    set.Set(64);
    set.Set(130);
    model.assign(131, false);
    model[63] = model[64] = model[130] = true;
    ExpectSame(set, model, "set beyond the count");
    EXPECT_EQ(set.Next(65), 130);
    EXPECT_EQ(set.Next(131), -1);
    EXPECT_EQ(set.Next(-5), 63);

    // Clearing: inside the count, outside it (nothing) and a code not in the set.
    set.Clear(64);
    set.Clear(500);
    set.Clear(-3);
    set.Clear(0);
    model[64] = false;
    ExpectSame(set, model, "cleared");

    // Growing keeps the codes; a smaller count changes nothing.
    set.Grow(300);
    set.Grow(10);
    set.Grow(-1);
    model.resize(300, false);
    ExpectSame(set, model, "grown");

    // Resizing drops the codes from the count on, also inside the last word kept, and the
    // codes growth adds again are not in the set.
    set.Set(299);
    set.Set(128);
    model[299] = model[128] = true;
    set.Resize(129);
    model.resize(129);
    ExpectSame(set, model, "cut inside a word");
    set.Resize(64);
    model.resize(64);
    ExpectSame(set, model, "cut at a word edge");
    set.Resize(400);
    model.resize(400, false);
    ExpectSame(set, model, "grown after the cut");
    set.Resize(0);
    model.clear();
    ExpectSame(set, model, "cut to nothing");
    set.Set(0);
    model.assign(1, true);
    ExpectSame(set, model, "one code after the cut");
}

// A set built from the model in ascending code order.
CCodeSet FromModel(const std::vector<bool>& model) {
    CCodeSet set(static_cast<int>(model.size()));
    for (size_t c = 0; c < model.size(); ++c)
        if (model[c])
            set.Set(static_cast<int>(c));
    return set;
}

// Only the words from the lowest to the highest code set are kept, in the set itself up to two
// words; a set grown code by code (either way) keeps at most twice the words of its span, and
// Compact keeps exactly them.
TEST(CodeSet, KeepsTheWordsOfTheCodesSet) {
    struct SCase {
        const char* m_szWhat;
        int m_nCount;
        std::vector<int> m_codes; // set in this order
        size_t m_nCompactBytes;   // kept outside the set after Compact
    };
    std::vector<int> descending, ascending, latin;
    for (int c = 0xFFFF; c >= 0; c -= 61)
        descending.push_back(c);
    for (int c = 4000; c < 9000; c += 7)
        ascending.push_back(c);
    for (int c = 126; c >= 32; --c)
        latin.push_back(c);
    const std::vector<SCase> cases = {
        {"nothing set of many", 0x10000, {}, 0},
        {"Latin codes", 256, latin, 0},
        {"two words far up", 0x10000, {64000, 64127}, 0},
        {"three words", 0x10000, {1000, 1100, 1150}, 3 * 8},
        {"both ends", 0x10000, {0xFFFF, 0}, 1024 * 8},
        {"descending over all", 0x10000, descending, 1024 * 8},
        {"ascending in the middle", 0x10000, ascending, (9000 / 64 - 4000 / 64 + 1) * 8},
    };
    for (const SCase& c : cases) {
        CCodeSet set(c.m_nCount);
        std::vector<bool> model(static_cast<size_t>(c.m_nCount), false);
        for (int nCode : c.m_codes) {
            set.Set(nCode);
            model[static_cast<size_t>(nCode)] = true;
        }
        ExpectSame(set, model, c.m_szWhat);
        EXPECT_LE(set.GetHeapBytes(), 2 * c.m_nCompactBytes) << c.m_szWhat;
        EXPECT_EQ(set, FromModel(model)) << c.m_szWhat;
        set.Compact();
        EXPECT_EQ(set.GetHeapBytes(), c.m_nCompactBytes) << c.m_szWhat;
        ExpectSame(set, model, c.m_szWhat);
        EXPECT_EQ(set, FromModel(model)) << c.m_szWhat;
    }
    // Clearing the high codes and compacting goes back into the set itself.
    CCodeSet set(0x10000);
    set.Set(5);
    set.Set(0xFFF0);
    EXPECT_GT(set.GetHeapBytes(), 0u);
    set.Clear(0xFFF0);
    set.Compact();
    EXPECT_EQ(set.GetHeapBytes(), 0u);
    EXPECT_TRUE(set.Test(5));
    EXPECT_EQ(set.GetCount(), 0x10000);
    // Cutting below the words kept keeps nothing.
    set.Set(3000);
    set.Set(9000);
    set.Resize(10);
    EXPECT_EQ(set.GetHeapBytes(), 0u);
    EXPECT_TRUE(set.Test(5));
    EXPECT_EQ(set.CountSet(), 1);
}

TEST(CodeSet, RandomStepsAgreeWithABoolTable) {
    std::mt19937 random(7);
    CCodeSet set;
    std::vector<bool> model;
    for (int step = 0; step < 3000; ++step) {
        const int nCode = static_cast<int>(random() % (step < 1500 ? 700 : 5000)) - 5;
        switch (random() % 10) {
        case 8:
            set.Compact();
            break;
        case 9: {
            // Copies of either layout compare equal to the set and to one built afresh.
            const CCodeSet copy = set;
            ASSERT_EQ(copy, set);
            ASSERT_EQ(FromModel(model), set);
            break;
        }
        case 0:
            set.Grow(nCode);
            if (nCode > static_cast<int>(model.size()))
                model.resize(static_cast<size_t>(nCode), false);
            break;
        case 1:
            set.Resize(nCode);
            model.resize(static_cast<size_t>(std::max(nCode, 0)), false);
            break;
        case 2:
        case 3:
            set.Clear(nCode);
            if (nCode >= 0 && nCode < static_cast<int>(model.size()))
                model[static_cast<size_t>(nCode)] = false;
            break;
        default:
            set.Set(nCode);
            if (nCode >= 0) {
                if (nCode >= static_cast<int>(model.size()))
                    model.resize(static_cast<size_t>(nCode) + 1, false);
                model[static_cast<size_t>(nCode)] = true;
            }
            break;
        }
        if (step % 97 == 0)
            ExpectSame(set, model, "random steps");
    }
    ExpectSame(set, model, "random steps, last");
}

TEST(CodeSet, CopiesMovesAndEquality) {
    CCodeSet set(256);
    set.Set(1);
    set.Set(200);
    CCodeSet copy = set;
    EXPECT_EQ(copy, set);
    copy.Clear(200);
    EXPECT_FALSE(copy == set);
    EXPECT_TRUE(set.Test(200)) << "the copy has storage of its own";
    // The same codes with another count are another set.
    CCodeSet wider = set;
    wider.Grow(257);
    EXPECT_FALSE(wider == set);
    // A code dropped and grown back compares equal to one never set.
    CCodeSet cut = set;
    cut.Resize(150);
    cut.Resize(256);
    CCodeSet model(256);
    model.Set(1);
    EXPECT_EQ(cut, model);

    CCodeSet moved = std::move(copy);
    EXPECT_TRUE(moved.Test(1));
    EXPECT_EQ(moved.GetCount(), 256);
    EXPECT_EQ(copy.GetCount(), 0); // NOLINT(bugprone-use-after-move): a moved-from set is empty
    EXPECT_FALSE(copy.Test(1));
    copy.Set(70); // and usable again
    EXPECT_EQ(copy.GetCount(), 71);
    moved = CCodeSet();
    EXPECT_EQ(moved.GetCount(), 0);
    EXPECT_EQ(moved.Next(0), -1);
    const CCodeSet& same = copy;
    copy = same; // assigning a set to itself keeps it
    EXPECT_TRUE(copy.Test(70));
}

} // namespace
