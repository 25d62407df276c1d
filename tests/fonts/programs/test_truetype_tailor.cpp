// Tailoring a TrueType program to declared widths, read back by fontTools: factors
// near 1 leave the outline, others scale x coordinates, advances and bearings.
#include <gtest/gtest.h>

#include <string>

#include "truetype_test_util.h"

namespace {

using truetypetest::CFixture;
using truetypetest::Lines;
using truetypetest::WriteAndDump;

const std::u16string kName = u"Tailored";

const unsigned short* Name() {
    return reinterpret_cast<const unsigned short*>(kName.c_str());
}

std::string Line(const std::string& dump, const std::string& prefix) {
    const auto lines = Lines(dump, prefix);
    return lines.empty() ? std::string() : lines[0];
}

// Glyph 2 is "A" with the advance 1229 of 2048 units (600.1 in thousandths), its side
// bearing 10 and x coordinates 10, 10, 200; every other glyph advances by 500 units. With "A"
// advancing by 500 too the hmtx table has one long metric, whose advance the glyphs after it
// share: tailoring "A" leaves them theirs (before, they took the tailored advance).
TEST(TrueTypeTailor, Factors) {
    struct SCase {
        double width;
        const char* hmtx;
        const char* glyph;
        const char* fixture = "upem=2048 advance=1229";
    } cases[] = {
        {600, "hmtx 2 1229 10", "glyph 2 10,10,200"}, // 0.99984: within 0.01 of 1
        {500, "hmtx 2 1024 8", "glyph 2 8,8,167"},    // 0.8332
        {0, "hmtx 2 1229 10", "glyph 2 10,10,200"},   // no width: nothing changes
        {600, "hmtx 2 1229 25", "glyph 2 25,25,492", "upem=2048 advance=500"}, // 2.4576, one long metric
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " " + c.fixture);
        CFixture f("tailor.ttf", c.fixture);
        ASSERT_TRUE(f);
        double widths[256] = {};
        widths[0x41] = c.width;
        ASSERT_TRUE(f->Tailor(Name(), nullptr, widths, 256, nullptr));
        const std::string dump = WriteAndDump(*f, f.Path() + ".out", "2 3");
        EXPECT_EQ(Line(dump, "hmtx 2 "), c.hmtx) << dump;
        EXPECT_EQ(Line(dump, "glyph 2 "), c.glyph) << dump;
        // Other glyphs keep everything.
        EXPECT_EQ(Line(dump, "hmtx 3 "), "hmtx 3 500 10");
        auto back = truetypetest::ReadFile<PDF::CFontProgramTrueType>(f.Path() + ".out");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(back->GetFontName())), kName);
    }
}

TEST(TrueTypeTailor, MetricsHeaderFollows) {
    CFixture f("tailorhhea.ttf", "upem=1000 advance=600");
    ASSERT_TRUE(f);
    double widths[256] = {};
    widths[0x41] = 1200; // twice the advance: x coordinates 20, 20, 400
    ASSERT_TRUE(f->Tailor(Name(), nullptr, widths, 256, nullptr));
    EXPECT_DOUBLE_EQ(f->GetWidths()[2], 1200);
    const std::string dump = WriteAndDump(*f, f.Path() + ".out", "2");
    EXPECT_EQ(Line(dump, "glyph 2 "), "glyph 2 20,20,400");
    // advanceWidthMax 1200; extent = 20 + 400 - 20 = 400, right bearing 1200 - 400 kept
    // above the fixture's smallest.
    EXPECT_EQ(Line(dump, "hhea ").substr(0, 10), "hhea 1200 ");
    EXPECT_NE(Line(dump, "head ").find(" 900"), std::string::npos) << dump;
}

TEST(TrueTypeTailor, CodesSharingAGlyph) {
    // Codes 0x41 and 0x61 both name "A": without usage flags the smaller width wins,
    // with them the used code's.
    const char* names[256] = {};
    names[0x41] = "A";
    names[0x61] = "A";
    double widths[256] = {};
    widths[0x41] = 500;
    widths[0x61] = 400;
    CCodeSet usage(256);
    usage.Set(0x41);
    struct SCase {
        const CCodeSet* usage;
        const char* hmtx;
    } cases[] = {{nullptr, "hmtx 2 819 7"}, {&usage, "hmtx 2 1024 8"}};
    for (const SCase& c : cases) {
        CFixture f("tailorshare.ttf", "upem=2048 advance=1229");
        ASSERT_TRUE(f);
        ASSERT_TRUE(f->Tailor(Name(), names, widths, 256, c.usage));
        EXPECT_EQ(Line(WriteAndDump(*f, f.Path() + ".out", "2"), "hmtx 2 "), c.hmtx);
    }
}

TEST(TrueTypeTailor, Refusals) {
    CFixture f("tailorno.ttf", "");
    ASSERT_TRUE(f);
    double widths[256] = {};
    EXPECT_FALSE(f->Tailor(nullptr, nullptr, widths, 256, nullptr));
    f->GetModel().m_head.m_nUnitsPerEm = 0;
    EXPECT_FALSE(f->Tailor(Name(), nullptr, widths, 256, nullptr));
}

} // namespace
