// The probed hash table of the cross-reference table and the font caches.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pdf/objects/probedtable.h"

namespace {

// A slot: a key and a value; value 0 is the empty slot.
struct SProbeSlot {
    int m_nKey;
    int m_nValue;
};

// Keys spread by their value (as the cross-reference table's numbers).
struct SSpreadTraits {
    using TKey = int;
    // Emptiness rests on the value alone, because any int, including 0, -1 and INT_MIN, is a valid
    // key. A result with value 0 therefore means "not found".
    static bool IsEmpty(const SProbeSlot& s) { return s.m_nValue == 0; }
    static int KeyOf(const SProbeSlot& s) { return s.m_nKey; }
    // The cast to 32 bits prevents sign extension: -1 hashes as 4294967295, not as 2^64 - 1.
    static uint64_t HashOf(int n) { return static_cast<uint32_t>(n); }
};

// The inverse of an odd number modulo 2^64.
constexpr uint64_t ProbeInverse(uint64_t n) {
    // Newton's iteration, for odd n only, as an even number has no inverse. An odd n is its own
    // inverse modulo 8, so x starts with 3 correct bits, and each step doubles them: 6, 12, 24,
    // 48, 96. For n = 3 the first step gives 3 * (2 - 9) = -21, and 3 * -21 = -63, which is 1
    // modulo 64.
    uint64_t x = n;
    for (int i = 0; i < 6; ++i)
        x *= 2 - n * x;
    return x;
}

// Every key has the same home, the last slot (whatever the capacity, with the table's
// multiplier): one run that wraps at the end of the table.
struct SOneHomeTraits : SSpreadTraits {
    // Times the multiplier this gives -1, that is 64 one bits, so the home index has all its bits
    // set at any capacity.
    static uint64_t HashOf(int) { return 0 - ProbeInverse(0x9E3779B97F4A7C15u); }
};
static_assert(0x9E3779B97F4A7C15u * ProbeInverse(0x9E3779B97F4A7C15u) == 1);

// Keys of two homes, alternating: runs that interleave.
struct STwoHomesTraits : SSpreadTraits {
    // Even keys hash to 0 and odd keys to one other value.
    static uint64_t HashOf(int n) { return static_cast<uint64_t>(n & 1) * 0x123456789ull; }
};

// An operation: insert (key, value) for a value above 0, erase the key for value 0.
struct SProbeOp {
    int m_nKey;
    int m_nValue;
};

struct SProbeCase {
    const char* m_szName;
    int m_nHash; // 0 spread, 1 one home, 2 two homes
    std::vector<SProbeOp> m_ops;
};

std::vector<SProbeOp> ProbeRange(int nFirst, int nCount, int nStep, bool bInsert) {
    std::vector<SProbeOp> ops;
    // The value runs from 1 to 1000 and is never 0, since 0 would turn the insert into an erase.
    for (int i = 0; i < nCount; ++i)
        ops.push_back({nFirst + i * nStep, bInsert ? 1 + (i % 1000) : 0});
    return ops;
}

std::vector<SProbeOp> ProbeConcat(std::initializer_list<std::vector<SProbeOp>> parts) {
    std::vector<SProbeOp> ops;
    for (const auto& p : parts)
        ops.insert(ops.end(), p.begin(), p.end());
    return ops;
}

std::vector<SProbeCase> ProbeCases() {
    // The ranges are chosen to meet exactly. In EraseInOtherOrder 13993 = 1999 * 7, so the same
    // keys go in reverse. OneHomeWrapsAround fills 14 of 16 slots, erases five from the middle of
    // the run and refills them with new keys. OneHomeGrowsAndShrinks also erases keys above 199
    // that were never inserted.
    return {
        {"EraseFromEmpty", 0, {{5, 0}}},
        {"InsertFindErase", 0, {{7, 1}, {8, 2}, {7, 0}, {7, 0}, {8, 0}}},
        {"EdgeKeys", 0, {{0, 1}, {-1, 2}, {INT_MIN, 3}, {INT_MAX, 4}, {-1, 0}, {INT_MIN, 0}, {0, 0}, {INT_MAX, 0}}},
        {"GrowAndShrinkRun", 0, ProbeConcat({ProbeRange(1, 3000, 1, true), ProbeRange(1, 3000, 1, false)})},
        {"EraseInOtherOrder", 0, ProbeConcat({ProbeRange(0, 2000, 7, true), ProbeRange(13993, 2000, -7, false)})},
        {"EraseEveryOtherThenRefill", 0,
         ProbeConcat({ProbeRange(0, 1000, 1, true), ProbeRange(0, 500, 2, false), ProbeRange(0, 500, 2, true), ProbeRange(1, 500, 2, false)})},
        {"OneHomeWrapsAround", 1,
         ProbeConcat({ProbeRange(0, 14, 1, true), ProbeRange(3, 5, 1, false), ProbeRange(100, 5, 1, true), ProbeRange(0, 3, 1, false)})},
        {"OneHomeGrowsAndShrinks", 1, ProbeConcat({ProbeRange(0, 200, 1, true), ProbeRange(0, 200, 3, false), ProbeRange(1, 66, 3, false)})},
        {"TwoHomesInterleave", 2,
         ProbeConcat({ProbeRange(0, 40, 1, true), ProbeRange(0, 20, 2, false), ProbeRange(1000, 30, 1, true), ProbeRange(1, 20, 2, false)})},
    };
}

void PrintTo(const SProbeCase& c, std::ostream* os) {
    *os << c.m_szName;
}

// Plays the operations on the table and on a std::map side by side and compares them after each
// one.
template <class TTraits> void RunProbeCase(const SProbeCase& c) {
    PDF::CProbedTable<SProbeSlot, TTraits> table;
    std::map<int, int> model;
    // Collected up front, so lookups also cover keys not yet inserted and keys already erased,
    // which must be missed.
    std::vector<int> keys;
    for (const SProbeOp& op : c.m_ops)
        keys.push_back(op.m_nKey);
    for (std::size_t i = 0; i < c.m_ops.size(); ++i) {
        const SProbeOp& op = c.m_ops[i];
        if (op.m_nValue != 0) {
            // Insert is called for absent keys only; a key the model already holds is passed over.
            if (model.count(op.m_nKey) != 0)
                continue;
            table.Insert(SProbeSlot{op.m_nKey, op.m_nValue});
            model[op.m_nKey] = op.m_nValue;
        } else {
            const SProbeSlot gone = table.Erase(op.m_nKey);
            const auto it = model.find(op.m_nKey);
            ASSERT_EQ(gone.m_nValue, it != model.end() ? it->second : 0) << "op " << i;
            if (it != model.end()) {
                ASSERT_EQ(gone.m_nKey, op.m_nKey);
                model.erase(it);
            }
        }
        ASSERT_EQ(table.GetCount(), model.size()) << "op " << i;
        const std::size_t nCapacity = table.GetCapacity();
        // A power of two, or 0 for a table that has had no insert, which passes as well.
        ASSERT_EQ(nCapacity & (nCapacity - 1), 0u) << "op " << i;
        // At most 7/8 full, multiplied out to stay in integers: 14 entries in 16 slots give 112 <=
        // 112, and 15 would give 120.
        ASSERT_LE(8 * model.size(), 7 * nCapacity) << "op " << i;
        if (op.m_nValue == 0 && nCapacity > 16) {
            ASSERT_GE(4 * model.size(), nCapacity) << "a table that emptied did not shrink, op " << i;
        }
        // Every key of the case is found exactly when the model has it, with its value.
        if (i % 97 == 0 || i + 1 == c.m_ops.size() || c.m_ops.size() < 300) {
            for (int k : keys) {
                const auto it = model.find(k);
                const SProbeSlot s = table.Find(k);
                ASSERT_EQ(s.m_nValue, it != model.end() ? it->second : 0) << "key " << k << ", op " << i;
            }
        }
    }
    std::map<int, int> seen;
    // emplace fails on a key seen before, so a slot visited twice is caught here and a slot left
    // out by the comparison below.
    table.ForEach([&seen](const SProbeSlot& s) { EXPECT_TRUE(seen.emplace(s.m_nKey, s.m_nValue).second); });
    EXPECT_EQ(seen, model);
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.GetCapacity(), 0u);
    // Lookups must also work at capacity 0, where there is no slot to probe.
    for (int k : keys)
        EXPECT_EQ(table.Find(k).m_nValue, 0);
}

class ProbedTableCases : public ::testing::TestWithParam<SProbeCase> {};

TEST_P(ProbedTableCases, MatchesAMap) {
    // The traits are a template argument, so the hash number of the case has to be mapped to a
    // type here.
    switch (GetParam().m_nHash) {
    case 1:
        RunProbeCase<SOneHomeTraits>(GetParam());
        break;
    case 2:
        RunProbeCase<STwoHomesTraits>(GetParam());
        break;
    default:
        RunProbeCase<SSpreadTraits>(GetParam());
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ProbedTableCases, ::testing::ValuesIn(ProbeCases()),
                         [](const auto& info) { return std::string(info.param.m_szName); });

TEST(ProbedTable, GrowsAtSevenEighthsAndShrinksBelowAQuarter) {
    PDF::CProbedTable<SProbeSlot, SSpreadTraits> table;
    EXPECT_EQ(table.GetCapacity(), 0u);
    table.Insert({1, 1});
    EXPECT_EQ(table.GetCapacity(), 16u);
    for (int k = 2; k <= 14; ++k)
        table.Insert({k, 1});
    EXPECT_EQ(table.GetCapacity(), 16u) << "14 of 16 slots are 7/8";
    // The 15th entry would exceed 7/8 of 16, so the table doubles. At 32 slots the limit is 28,
    // and the 29th entry doubles it again.
    table.Insert({15, 1});
    EXPECT_EQ(table.GetCapacity(), 32u);
    for (int k = 16; k <= 28; ++k)
        table.Insert({k, 1});
    EXPECT_EQ(table.GetCapacity(), 32u);
    table.Insert({29, 1});
    EXPECT_EQ(table.GetCapacity(), 64u);
    // 64 slots hold 29; below 16 entries they halve, and never below 16 slots.
    for (int k = 29; k >= 17; --k)
        table.Erase(k);
    EXPECT_EQ(table.GetCapacity(), 64u) << "16 of 64 is a quarter";
    table.Erase(16);
    EXPECT_EQ(table.GetCapacity(), 32u);
    // 32 slots halve once fewer than 8 entries remain. The emptied table then keeps its 16 slots,
    // whereas Clear goes back to 0.
    for (int k = 15; k >= 1; --k)
        table.Erase(k);
    EXPECT_EQ(table.GetCapacity(), 16u);
    EXPECT_EQ(table.GetCount(), 0u);
}

} // namespace
