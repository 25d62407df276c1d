// Type 1 import: the Type 1 to Type 2 converter (widths, hints, paths, seac, flex,
// refused operands) and the font values and names of the import.
#include <gtest/gtest.h>

#include <cstring>

#include "base/memory.h"
#include "conv_test_util.h"
#include "fonts/cffconv/converters.h"

using namespace convtest;

namespace {

// A Type 1 record whose glyph i has the charstring glyphs[i] (glyph 0 is .notdef).
void Fill(PFB::CPFB& t, const std::vector<std::vector<SToken>>& glyphs) {
    // The glyph slots must exist before the loop fills them and writes to m_aszGlyphNames.
    t.ResizeGlyphs(static_cast<int>(glyphs.size()));
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        // The flag chooses the encoding: false for Type 1 charstrings, true for Type 2.
        const Bytes b = Encode(glyphs[i], false);
        // The extra byte keeps the allocation above zero for an empty charstring; the length
        // passed on below leaves it out. The buffer is handed to the record and not freed here.
        auto* data = static_cast<unsigned char*>(BSE::AllocateOrThrow(b.size() + 1));
        std::memcpy(data, b.data(), b.size());
        t.SetCharString(static_cast<int>(i), data, static_cast<std::int64_t>(b.size()));
        if (i > 0)
            t.m_aszGlyphNames[i] = t.AddString(("g" + std::to_string(i)).c_str());
    }
}

// The Type 2 charstring of glyph 1 of the imported record.
Bytes Imported(const std::vector<SToken>& glyph) {
    PFB::CPFB t;
    t.m_szFontName = t.AddString("Test");
    // Glyph 0 is 600 wide, which is the width the operands of glyph 1 are measured against in the
    // cases below.
    Fill(t, {{0, 600, Op(13), Op(14)}, glyph});
    CFF::CCFF cff;
    // An EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(CFF::ImportType1(cff, t));
    return ToBytes(cff.GetFont(0)->charStrings[1]);
}

// One conversion: the Type 1 charstring put in as glyph 1 and the Type 2 charstring expected for
// it.
struct SCase {
    const char* name;
    std::vector<SToken> type1;
    std::vector<SToken> type2;
};

// A glyph as wide as glyph 0 (600) gets no width operand. One of 500 starts with 500 - 600 = -100,
// ahead of the operands of its first operator.
TEST(CffConvType1, ConverterCases) {
    // Type 2 has no side bearing point, so it goes into the first coordinates: a vstem at 0 with
    // sbx 40 starts at 40, and a first move by 10 becomes 50. Stems after the first count from the
    // previous stem's end: 100 + 40 = 140, then 200 - 120 = 80. For seac the accent's own bearing
    // comes off: 30 - 10 + 200 = 220. After setcurrentpoint the line runs from (10, 10) to (100 +
    // 5, 50), hence 95 and 40.
    const SCase cases[] = {
        {"default width", {50, 600, Op(13), Op(14)}, {Op(14)}},
        {"own width", {50, 500, Op(13), Op(14)}, {-100, Op(14)}},
        {"vstem at sbx", {40, 500, Op(13), 0, 20, Op(3), Op(14)}, {-100, 40, 20, Op(3), Op(14)}},
        {"vstem3 gaps", {40, 500, Op(13), 100, 20, 200, 20, 300, 20, Op(12, 1), Op(14)},
         {-100, 140, 20, 80, 20, 80, 20, Op(3), Op(14)}},
        {"hstem3 at sby", {30, 20, 500, 0, Op(12, 7), 100, 10, 200, 10, 300, 10, Op(12, 2), Op(14)},
         {-100, 120, 10, 90, 10, 90, 10, Op(1), Op(14)}},
        {"seac offsets", {30, 500, Op(13), 10, 200, 0, 65, 194, Op(12, 6)}, {-100, 220, 0, 65, 194, Op(14)}},
        {"path from sbx", {40, 600, Op(13), 10, 20, Op(21), 30, 0, Op(5), 0, 5, Op(5), Op(9), Op(14)},
         {50, 20, Op(21), 30, Op(6), 5, Op(7), Op(14)}},
        {"curves", {0, 600, Op(13), 0, 0, Op(21), 0, 10, 20, 30, 40, 0, Op(8), 10, 20, 30, 40, Op(31), Op(14)},
         {0, Op(22), 10, 20, 30, 40, Op(30), 10, 20, 30, 40, Op(31), Op(14)}},
        // setcurrentpoint moves the parser's point; the next segment carries the change.
        {"setcurrentpoint folded", {0, 600, Op(13), 10, 10, Op(21), 100, 50, Op(12, 33), 5, 0, Op(5), Op(14)},
         {10, 10, Op(21), 95, 40, Op(5), Op(14)}},
        // 40000 is more than a Type 2 operand holds: the glyph ends there.
        {"refused operand", {0, 500, Op(13), 40000, 0, Op(21), 10, 0, Op(5), Op(14)}, {-100}},
    };
    // In the refused case the width operand is already written when the move fails, so -100 stands
    // alone, without an endchar.
    for (const SCase& c : cases)
        EXPECT_EQ(Imported(c.type1), Encode(c.type2, true)) << c.name;
}

TEST(CffConvType1, FlexBecomesOneFlexOperator) {
    // The Type 1 flex construction from (0, 0) with reference point (30, 0), depth 50.
    PFB::CPFB t;
    t.m_szFontName = t.AddString("Test");
    // The three flex subroutines at their customary numbers: 0 ends a flex, 1 begins it and 2 adds
    // the point just moved to. In each the first two numbers are the argument count and the
    // OtherSubrs entry.
    const std::vector<std::vector<SToken>> subrs = {
        {3, 0, Op(12, 16), Op(12, 17), Op(12, 17), Op(12, 33), Op(11)},
        {0, 1, Op(12, 16), Op(11)},
        {0, 2, Op(12, 16), Op(11)},
    };
    t.ResizeSubrs(3);
    for (int i = 0; i < 3; ++i) {
        const Bytes b = Encode(subrs[static_cast<std::size_t>(i)], false);
        auto* data = static_cast<unsigned char*>(BSE::AllocateOrThrow(b.size()));
        std::memcpy(data, b.data(), b.size());
        t.SetSubr(i, data, static_cast<std::int64_t>(b.size()));
    }
    // The path starts at (0, 0), then subroutine 1 opens the flex; the moves that follow are
    // collected as points and not drawn.
    std::vector<SToken> glyph = {0, 600, Op(13), 0, 0, Op(21), 1, Op(10)};
    // The first pair leads to the reference point and the second is relative to it, so the flex
    // operator's first delta is their sum: 30 - 20 = 10. The other five pass unchanged.
    const int points[7][2] = {{30, 0}, {-20, 0}, {10, 5}, {10, 0}, {10, 0}, {10, -5}, {10, 0}};
    for (const auto& p : points)
        glyph.insert(glyph.end(), {p[0], p[1], Op(21), 2, Op(10)});
    // Closes the flex with its height 40 and its absolute end point (60, 0), the sum of the seven
    // moves. The 40 comes back as the last operand of the flex operator; the line by 5 shows that
    // drawing goes on from the right point.
    glyph.insert(glyph.end(), {40, 60, 0, 0, Op(10), 5, 0, Op(5), Op(14)});
    Fill(t, {{0, 600, Op(13), Op(14)}, glyph});
    CFF::CCFF cff;
    ASSERT_TRUE(CFF::ImportType1(cff, t));
    EXPECT_EQ(ToBytes(cff.GetFont(0)->charStrings[1]),
              Encode({0, Op(22), 10, 0, 10, 5, 10, 0, 10, 0, 10, -5, 10, 0, 40, Op(12, 35), 5, Op(6), Op(14)}, true));
}

TEST(CffConvType1, ImportValuesAndNames) {
    struct SNames {
        const char *full, *font, *family, *expected;
    };
    // The font's name in the set is the full name, failing that the font name, and last the family
    // name.
    const SNames names[] = {
        {"Serif Bold", "Serif-Bold", "Serif", "Serif Bold"},
        {nullptr, "Serif-Bold", "Serif", "Serif-Bold"},
        {nullptr, nullptr, "Serif", "Serif"},
    };
    for (const SNames& n : names) {
        PFB::CPFB t;
        t.m_szFullName = t.AddString(n.full);
        t.m_szFontName = t.AddString(n.font);
        t.m_szFamilyName = t.AddString(n.family);
        t.m_szNotice = t.AddString("Notice text");
        t.m_dItalicAngle = -9.5;
        // The count must match the number of values copied into the array below.
        t.m_nBlueValues = 4;
        const double blues[] = {-10, 0, 500, 510};
        std::copy(blues, blues + 4, t.m_adBlueValues);
        t.m_dStdVW = 85;
        t.m_bForceBold = true;
        // Differs from the usual 0.001, so that the import has to mark the matrix as given.
        t.m_adFontMatrix[0] = t.m_adFontMatrix[3] = 0.002;
        Fill(t, {{0, 600, Op(13), Op(14)}, {0, 600, Op(13), Op(14)}});
        // Must follow Fill, which creates the name of glyph 1.
        t.m_aszEncoding[65] = t.m_aszGlyphNames[1];
        CFF::CCFF cff;
        ASSERT_TRUE(CFF::ImportType1(cff, t));
        ASSERT_EQ(cff.names.count, 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(cff.names[0].data)), n.expected);
        const CFF::CDictionary& f = *cff.GetFont(0);
        EXPECT_STREQ(cff.GetString(f.Notice), "Notice text");
        EXPECT_EQ(f.ItalicAngle, -9.5);
        EXPECT_EQ(f.nBlueValues, 4);
        EXPECT_EQ(f.BlueValues[2], 500);
        EXPECT_EQ(f.StdVW, 85);
        EXPECT_TRUE(f.ForceBold);
        EXPECT_TRUE(f.bFontMatrix);
        EXPECT_EQ(f.FontMatrix[0], 0.002);
        // Both glyphs are 600 wide, so that width becomes the default and the nominal one too.
        EXPECT_EQ(f.defaultWidthX, 600);
        EXPECT_EQ(f.nominalWidthX, 600);
        EXPECT_STREQ(cff.GetString(f.encoding[65]), "g1");
        // A code without a glyph name gets SID 0, which is .notdef.
        EXPECT_EQ(f.encoding[66], 0);
        EXPECT_EQ(f.charset[0], 0);
        EXPECT_STREQ(cff.GetString(f.charset[1]), "g1");
        EXPECT_EQ(cff.globalSubrs.count, 0);
        EXPECT_EQ(f.subrs.count, 0);
    }
}

TEST(CffConvType1, CIDAndMultipleMasterFontsAreRefused) {
    // Each record here differs from an importable one in a single field, the registry or the axis
    // count, and has a valid glyph. The refusal can thus come only from that field.
    PFB::CPFB cid;
    cid.m_szRegistry = cid.AddString("Adobe");
    Fill(cid, {{0, 600, Op(13), Op(14)}});
    CFF::CCFF a;
    EXPECT_FALSE(CFF::ImportType1(a, cid));
    PFB::CPFB mm;
    mm.m_nAxes = 1;
    Fill(mm, {{0, 600, Op(13), Op(14)}});
    CFF::CCFF b;
    EXPECT_FALSE(CFF::ImportType1(b, mm));
}

} // namespace
