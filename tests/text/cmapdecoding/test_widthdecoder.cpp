// The metric records and the width decoders: AddWidth and IsSet, simple and CID-keyed
// widths, unsorted and overlapping W and W2 runs against the tables' own rule, vertical
// metrics, and the errors of codes without metrics.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "doubles.h"
#include "text/cmapdecoding/widthdecoder.h"

namespace {

using namespace cmapdecodingtest;
using DOC::CVerticalMetrics;
using DOC::CWidthDecoder;
using DOC::CWidthTable;

// Decode takes the remaining length by reference and lowers it by the bytes it used, so the
// consumed count is the size before minus what is left. When Decode throws, consumed is not
// written.
double Width(const CWidthDecoder& d, const std::string& hex, std::size_t* consumed = nullptr) {
    const std::string b = Hex(hex);
    const auto* p = reinterpret_cast<const unsigned char*>(b.data());
    std::size_t n = b.size();
    const double w = d.Decode(p, n);
    if (consumed)
        *consumed = b.size() - n;
    return w;
}

// Turns a thrown error into its code so that a test can compare it in one line. The result 0 means
// that nothing was thrown; an exception of another type passes through and fails the test.
uint32_t ErrorOf(const CWidthDecoder& d, const std::string& hex) {
    try {
        Width(d, hex);
    } catch (const BSE::CError& e) {
        return e.GetCode();
    }
    return 0;
}

TEST(WidthTable, AddWidthAndIsSet) {
    CWidthTable t;
    EXPECT_FALSE(t.IsSet());
    t.AddWidth(10, 500);
    // Code 11 follows code 10 directly and has the same width, so the uniform run grows to two
    // entries and no second run appears.
    t.AddWidth(11, 500);
    ASSERT_EQ(t.GetRunCount(), 1);
    EXPECT_EQ(t.GetRuns()[0].m_nCount, 2u);
    EXPECT_EQ(t.GetRuns()[0].m_nKind, CWidthTable::eUniform);
    // 600 differs from 500 and the open run already has two entries, so it stays uniform and a new
    // run starts at code 12.
    t.AddWidth(12, 600);
    ASSERT_EQ(t.GetRunCount(), 2);
    EXPECT_EQ(t.GetRuns()[1].m_nFirst, 12u);
    EXPECT_EQ(t.GetRuns()[1].m_nCount, 1u);
    // A one-entry run with another value becomes a list; a list grows.
    t.AddWidth(13, 700);
    ASSERT_EQ(t.GetRunCount(), 2);
    EXPECT_EQ(t.GetRuns()[1].m_nKind, CWidthTable::eList);
    // 700 equals the width before it, yet the list just takes another entry: codes 12, 13 and 14
    // hold 600, 700 and 700.
    t.AddWidth(14, 700);
    EXPECT_EQ(t.GetRuns()[1].m_nCount, 3u);
    EXPECT_EQ(t.GetWidth(11), 500);
    EXPECT_EQ(t.GetWidth(14), 700);
    // Code 15 lies past the last run, so the answer is the default width, 0 here.
    EXPECT_EQ(t.GetWidth(15), 0);
    EXPECT_TRUE(t.IsSet());
    // A default given to the constructor is enough for IsSet, without a single run. That holds for
    // NaN too, which compares unequal to everything, itself included.
    EXPECT_TRUE(CWidthTable(1000).IsSet());
    EXPECT_TRUE(CWidthTable(std::nan("")).IsSet());
    // Copies are deep, moves leave the source empty.
    CWidthTable copy = t;
    // Code 15 is added to the source after the copy was made; a copy sharing the run storage would
    // answer 1 instead of 0.
    t.AddWidth(15, 1);
    EXPECT_EQ(copy.GetWidth(15), 0);
    CWidthTable moved = std::move(copy);
    EXPECT_EQ(moved.GetRunCount(), 2);
}

TEST(WidthDecoder, SimpleFont) {
    CObjectPtr<CTestSimpleFont> font(new CTestSimpleFont());
    const double list[] = {250, 333};
    font->m_widths.AddList(32, 2, list);
    font->m_widths.AddRange(0x141, 1, 777); // codes taken modulo 256
    CWidthDecoder d;
    d.Load(font.Get(), nullptr);
    EXPECT_EQ(Width(d, "20"), 250);
    EXPECT_EQ(Width(d, "21"), 333);
    // 0x141 - 0x100 = 0x41, so the run added above is reached by the one-byte code 41.
    EXPECT_EQ(Width(d, "41"), 777);
    // A simple font answers 0 for a code without a width and raises nothing, unlike a CID font
    // whose CMap does not know the code.
    EXPECT_EQ(Width(d, "42"), 0);
    std::vector<double> widths;
    const std::string s = Hex("202141");
    d.DecodeString(reinterpret_cast<const unsigned char*>(s.data()), s.size(), widths);
    EXPECT_EQ(widths, (std::vector<double>{250, 333, 777}));
}

// Builds a font whose two-byte codes are their own CIDs, so the tests below can write CIDs
// directly as codes. Identity-V is passed for the vertical metrics. The metric tables stay as
// constructed; each test fills in its own defaults and runs.
CObjectPtr<CTestCidFont> IdentityFont(const char* name = "Identity-H") {
    CObjectPtr<CTestCidFont> font(new CTestCidFont());
    font->m_pEncoding = new CTestStandardCmap(name, Info("Adobe", "Identity", 0));
    return font;
}

TEST(WidthDecoder, IdentityFont) {
    CObjectPtr<CTestCidFont> font = IdentityFont();
    font->m_widths.SetDefault(1000);
    const double list[] = {500, 600};
    font->m_widths.AddList(1, 2, list);
    // The second argument is a count, not a last CID: the run covers CIDs 10 to 20.
    font->m_widths.AddRange(10, 11, 300);
    CWidthDecoder d;
    d.Load(font.Get(), nullptr);
    std::size_t consumed = 0;
    EXPECT_EQ(Width(d, "0001", &consumed), 500);
    EXPECT_EQ(consumed, 2u);
    EXPECT_EQ(Width(d, "0002"), 600);
    // The first CID of the run, one inside it and the last one: 10, 16 and 20. Code 0015 below is
    // 21, the first CID past the run.
    for (const char* code : {"000A", "0010", "0014"})
        EXPECT_EQ(Width(d, code), 300) << code;
    // CID 5 falls in the gap between the list and the range, where the default width applies.
    EXPECT_EQ(Width(d, "0005"), 1000);
    EXPECT_EQ(Width(d, "0015"), 1000);
    // Every two-byte code has a CID, FF00 to FFFF too.
    EXPECT_EQ(Width(d, "FF00"), 1000);
    EXPECT_EQ(Width(d, "FFFF"), 1000);
    // A string ending inside a code.
    EXPECT_EQ(ErrorOf(d, "00"), 0x80310002u);
}

TEST(WidthDecoder, CodesOutsideTheCMapRaise) {
    CObjectPtr<CTestCidFont> font(new CTestCidFont());
    // Codes 0020 to 007E map to CIDs 1 to 95. The notdef range sends its whole span to the single
    // CID 5.
    font->m_pEncoding = new CTestCustomCmap(
        Program(
            "1 begincidrange <0020> <007E> 1 endcidrange 1 beginnotdefrange <0100> <01FF> 5 endnotdefrange"),
        Info("Adobe", "Identity", 0));
    font->m_widths.SetDefault(1000);
    font->m_widths.AddRange(5, 1, 111);
    CWidthDecoder d;
    d.Load(font.Get(), nullptr);
    // Code 0020 is CID 1, which has no run of its own, so it takes the default.
    EXPECT_EQ(Width(d, "0020"), 1000);
    // In a notdef range the CID does not advance with the code; counted as a cidrange, 0150 would
    // be 5 + 0x50 = 85 and would get the default 1000.
    EXPECT_EQ(Width(d, "0150"), 111); // the notdef CID's width
    // A complete two-byte code in neither range gives the same error as the cut-off code on the
    // next line, not the default width.
    EXPECT_EQ(ErrorOf(d, "0200"), 0x80310002u);
    EXPECT_EQ(ErrorOf(d, "01"), 0x80310002u);
}

// The W cases: each table checked code by code against GetWidth of the table itself.
TEST(WidthDecoder, RunsInAnyOrderAsTheTableSays) {
    // For a list m_values needs m_nCount entries, because AddList is handed the bare pointer; for
    // a range just the first entry is used.
    struct SRun {
        bool m_bList;
        std::uint64_t m_nFirst, m_nCount;
        std::vector<double> m_values;
    };
    // Overlapping runs carry different values, so an answer taken from the wrong run shows up: in
    // the fourth case CID 12 lies both in the range 10 to 109 with width 1 and in the list 5 to 14
    // with width 3. The last case has a run of 70000 entries, which reaches beyond the 65536
    // two-byte codes.
    const std::vector<std::vector<SRun>> cases = {
        {{false, 1, 10, {100}}, {true, 20, 3, {1, 2, 3}}, {false, 300, 50, {9}}},                 // sorted
        {{false, 300, 50, {9}}, {true, 20, 3, {1, 2, 3}}, {false, 1, 10, {100}}},                 // reversed
        {{true, 600, 2, {4, 5}}, {false, 5, 1, {7}}, {false, 100, 400, {8}}, {false, 2, 1, {6}}}, // mixed
        {{false, 10, 100, {1}},
         {false, 50, 10, {2}},
         {true, 5, 10, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}}},                       // overlaps
        {{false, 50, 10, {2}}, {false, 10, 100, {1}}, {false, 0, 70000, {4}}}, // nested, huge
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        CObjectPtr<CTestCidFont> font = IdentityFont();
        font->m_widths.SetDefault(1000);
        for (const SRun& r : cases[i]) {
            if (r.m_bList)
                font->m_widths.AddList(r.m_nFirst, r.m_nCount, r.m_values.data());
            else
                font->m_widths.AddRange(r.m_nFirst, r.m_nCount, r.m_values[0]);
        }
        CWidthDecoder d;
        d.Load(font.Get(), nullptr);
        // The counter must be wider than 16 bits, or it would wrap to 0 before reaching 0x10000
        // and the loop would not end.
        for (unsigned int cid = 0; cid < 0x10000; ++cid) {
            // Codes are read high byte first: CID 300 is 0x012C and becomes the bytes 01 2C.
            const unsigned char code[2] = {static_cast<unsigned char>(cid >> 8),
                                           static_cast<unsigned char>(cid)};
            const unsigned char* p = code;
            std::size_t n = 2;
            const double w = d.Decode(p, n);
            if (w != font->m_widths.GetWidth(cid)) {
                ADD_FAILURE() << "case " << i << " CID " << cid << ": " << w << " vs "
                              << font->m_widths.GetWidth(cid);
                // One mismatch is reported per case, not thousands; since the failure is not
                // fatal, the remaining cases still run.
                break;
            }
        }
    }
}

TEST(VerticalMetricsDecoder, W2ThenWThenDefaults) {
    CObjectPtr<CTestCidFont> font = IdentityFont("Identity-V");
    font->m_widths.SetDefault(1000);
    const double w[] = {500};
    font->m_widths.AddList(6, 1, w);
    // The fields are the vertical advance, then the x and y of the position vector, as the
    // expected values and the failure message further down show.
    const CVerticalMetrics v5[] = {{-1000, 250, 880}};
    font->m_vertical.AddList(5, 1, v5);
    // Unsorted and overlapping W2 runs: the first given holds.
    font->m_vertical.AddRange(100, 10, CVerticalMetrics{-900, 100, 800});
    // This run spans 50 to 109 and so covers all of the earlier 100 to 109. CID 105 must keep the
    // earlier metrics, while CID 60 is only in this run.
    font->m_vertical.AddRange(50, 60, CVerticalMetrics{-500, 10, 10});
    DOC::CVerticalMetricsDecoder d;
    d.Load(font.Get(), nullptr);
    const auto at = [&](unsigned int cid) {
        const unsigned char code[2] = {static_cast<unsigned char>(cid >> 8), static_cast<unsigned char>(cid)};
        const unsigned char* p = code;
        std::size_t n = 2;
        return d.Decode(p, n);
    };
    EXPECT_EQ(at(5), (CVerticalMetrics{-1000, 250, 880}));
    // CID 6 has no W2 entry. Its Vx is half its W width, 500 / 2 = 250, and the other two values
    // are defaults, so it equals CID 5 by a different path.
    EXPECT_EQ(at(6), (CVerticalMetrics{-1000, 250, 880}));
    // CID 7 is in neither table, so Vx is half the default width, 1000 / 2 = 500.
    EXPECT_EQ(at(7), (CVerticalMetrics{-1000, 500, 880}));
    EXPECT_EQ(at(105), (CVerticalMetrics{-900, 100, 800}));
    EXPECT_EQ(at(60), (CVerticalMetrics{-500, 10, 10}));
    EXPECT_EQ(at(0xFFFF), (CVerticalMetrics{-1000, 500, 880}));
    std::vector<CVerticalMetrics> all;
    const std::string s = Hex("0005 0007");
    d.DecodeString(reinterpret_cast<const unsigned char*>(s.data()), s.size(), all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].m_dVx, 500);
}

// The W2 cases: each CID's metrics against the rule (its W2 run as the table answers, else
// half its W width as the table answers, else half of DW), runs sorted and unsorted.
TEST(VerticalMetricsDecoder, RunsInAnyOrderAsTheTablesSay) {
    using M = CVerticalMetrics;
    struct SCase {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> m_w2; // uniform runs {first, count}
        std::vector<std::pair<std::uint64_t, std::uint64_t>> m_w;
    };
    const std::vector<SCase> cases = {
        {{{1, 10}, {20, 5}, {300, 40}}, {{5, 30}}},
        {{{300, 40}, {20, 5}, {1, 10}}, {{100, 300}, {5, 30}}},
        {{{10, 100}, {50, 10}, {0, 5}}, {{40, 10}, {0, 65536}}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        CObjectPtr<CTestCidFont> font = IdentityFont("Identity-V");
        font->m_widths.SetDefault(1000);
        font->m_vertical.SetDefault(M{-900, 0, 800});
        // k runs on through both loops, so each run of a case gets its own numbers. In the first
        // case the W2 runs use 1 to 3 and the W run gets width 400.
        int k = 0;
        for (const auto& r : cases[i].m_w2) {
            ++k;
            font->m_vertical.AddRange(r.first, r.second, M{-100.0 * k, 10.0 * k, 20.0 * k});
        }
        for (const auto& r : cases[i].m_w)
            font->m_widths.AddRange(r.first, r.second, 100.0 * ++k);
        DOC::CVerticalMetricsDecoder d;
        d.Load(font.Get(), nullptr);
        for (unsigned int cid = 0; cid < 0x10000; ++cid) {
            // Membership is asked of the runs themselves, since W decides Vx only for CIDs that no
            // W2 run contains.
            bool inW2 = false;
            for (const auto& run : font->m_vertical.GetRuns())
                inW2 = inW2 || run.Contains(cid);
            // In the first case CID 5 is in both tables and W2 wins with {-100, 10, 20}; CID 12 is
            // only in W and gets {-900, 200, 800}; CID 50 is in neither and gets Vx 500.
            const M expected =
                inW2 ? font->m_vertical.GetMetrics(cid) : M{-900, font->m_widths.GetWidth(cid) / 2, 800};
            const unsigned char code[2] = {static_cast<unsigned char>(cid >> 8),
                                           static_cast<unsigned char>(cid)};
            const unsigned char* p = code;
            std::size_t n = 2;
            const M got = d.Decode(p, n);
            if (got != expected) {
                ADD_FAILURE() << "case " << i << " CID " << cid << ": " << got.m_dW1y << " " << got.m_dVx
                              << " " << got.m_dVy;
                break;
            }
        }
    }
}

TEST(WidthDecoder, PredefinedCMapAndParserErrors) {
    CObjectPtr<CTestCidFont> font(new CTestCidFont());
    font->m_pEncoding = new CTestStandardCmap("UniJIS-UCS2-H", Info("Adobe", "Japan1", 4));
    font->m_widths.SetDefault(1000);
    font->m_widths.AddRange(1, 95, 500); // the proportional Latin CIDs
    CWidthDecoder d;
    d.Load(font.Get(), nullptr);
    EXPECT_EQ(Width(d, "0041"), 500);
    EXPECT_EQ(Width(d, "3042"), 1000);

    CObjectPtr<CTestCidFont> broken(new CTestCidFont());
    // The first entry is well formed and the second has no number for its CID, so parsing fails
    // after one mapping has been read.
    broken->m_pEncoding = new CTestCustomCmap(Program("2 begincidchar <0041> 1 <0042> x endcidchar"),
                                              Info("Adobe", "Japan1", 4));
    broken->m_widths.SetDefault(700);
    CWidthDecoder b;
    EXPECT_THROW(b.Load(broken.Get(), nullptr), BSE::CError);
    // The decoder still works after Load has thrown. Code 0041 keeps the mapping read before the
    // error, and its CID 1 has no run, so the default 700 comes back; an unmapped code would
    // raise.
    EXPECT_EQ(Width(b, "0041"), 700);
}

} // namespace
