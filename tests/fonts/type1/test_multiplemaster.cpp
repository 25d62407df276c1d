// Multiple-master fonts: the blender, CreateInstance (name, slant, blended values, fitted
// widths), and a two-master font with one weight axis, the blend othersubrs 14 to 18, flex
// and hint replacement, whose instance fontTools draws at the weighted sums of the two
// masters' points.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "fonts/type1/multiplemaster.h"
#include "fonts/type1/pfb.h"
#include "type1_test_util.h"

namespace {

using namespace t1test;

// How a glyph is written: as the multiple-master charstring or as one master's own.
enum EMode { eBlend, eMaster0, eMaster1 };

struct CGlyphWriter {
    PFB::CType1CharStringGenerator& g;
    EMode mode;

    void Op(std::initializer_list<int> bytes) {
        for (int b : bytes)
            g.AddByte(static_cast<unsigned char>(b));
    }
    void Int(int v) { g.AddInteger(v); }
    // Values given per master as {master 0, master 1} pairs: plain numbers for a master,
    // the blend othersubr with its pops for the multiple-master font.
    void Values(std::initializer_list<std::pair<int, int>> values) {
        if (mode != eBlend) {
            for (const auto& v : values)
                Int(mode == eMaster0 ? v.first : v.second);
            return;
        }
        const int r = static_cast<int>(values.size());
        for (const auto& v : values)
            Int(v.first);
        for (const auto& v : values)
            Int(v.second - v.first);
        static const int kNumber[] = {0, 14, 15, 16, 17, 0, 18};
        Int(2 * r);
        Int(kNumber[r]);
        Op({12, 16});
        for (int i = 0; i < r; ++i)
            Op({12, 17});
    }
};

Bytes Glyph(EMode mode) {
    return CharString([&](PFB::CType1CharStringGenerator& g) {
        CGlyphWriter w{g, mode};
        w.Values({{10, 20}, {500, 700}}); // othersubr 15
        w.Op({13});                         // hsbw
        w.Int(5);                           // hint replacement: 5 1 3 callothersubr pop callsubr
        w.Int(1);
        w.Int(3);
        w.Op({12, 16, 12, 17, 10});
        w.Values({{50, 60}});               // othersubr 14
        w.Int(100);
        w.Op({21});                         // rmoveto
        w.Values({{300, 400}});
        w.Op({6});                          // hlineto
        w.Values({{10, 30}, {20, 40}, {5, 25}}); // othersubr 16: the first half of an rrcurveto
        w.Int(15);
        w.Int(-10);
        w.Int(20);
        w.Op({8});
        w.Values({{0, 0}, {100, 140}, {-50, -70}, {-80, -120}}); // othersubr 17: four values
        w.Op({31});                         // hvcurveto dx1 dx2 dy2 dy3
        w.Values({{-10, -20}, {30, 50}, {-40, -60}, {10, 30}, {-20, -30}, {-5, -15}}); // othersubr 18
        w.Op({8});                          // rrcurveto
        w.Op({9});                          // closepath
        // A flex: 1 callsubr, seven moves each followed by 2 callsubr, 50 x y 0 callsubr.
        w.Int(1);
        w.Op({10});
        w.Values({{20, 40}});
        w.Int(0);
        w.Op({21});
        w.Int(2);
        w.Op({10});
        const int moves[6][2] = {{10, 20}, {10, 20}, {20, 0}, {20, 0}, {10, -20}, {10, -20}};
        for (const auto& m : moves) {
            w.Int(m[0]);
            w.Int(m[1]);
            w.Op({21});
            w.Int(2);
            w.Op({10});
        }
        w.Int(50);
        w.Values({{600, 620}});
        w.Int(100);
        w.Int(0);
        w.Op({10});
        w.Op({9, 14});
    });
}

// The subroutines: flex end, flex start, flex point, hint replacement, and a hint set.
std::vector<Bytes> Subrs() {
    return {
        {139 + 3, 139, 12, 16, 12, 17, 12, 17, 12, 33, 11},
        {139, 139 + 1, 12, 16, 11},
        {139, 139 + 2, 12, 16, 11},
        {11},
        {139 + 3, 139 + 1, 139 + 3, 12, 16, 12, 17, 10, 11},
        {139, 139 + 20, 1, 11},
    };
}

std::string MultipleMasterFont() {
    const std::string clear =
        "%!PS-AdobeFont-1.0: MMTest 001.000\n14 dict begin\n/FontInfo 8 dict dup begin\n"
        "/FullName (MMTest) readonly def\n/Weight (All) readonly def\n/ItalicAngle 0 def\n"
        "/BlendAxisTypes [/Weight] def\n/BlendDesignPositions [[0] [1]] def\n"
        "/BlendDesignMap [[[0 0] [1000 1]]] def\nend readonly def\n/FontName /MMTest def\n"
        "/Encoding StandardEncoding def\n/PaintType 0 def\n/FontType 1 def\n"
        "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 -100 900 1000} readonly def\n"
        "/Blend 3 dict dup begin\n/FontBBox {{0 0} {-100 -120} {800 1000} {900 1100}} def\n"
        "/FontInfo 3 dict dup begin\n/ItalicAngle [0 -10] def\n/UnderlinePosition [-100 -140] def\n"
        "/UnderlineThickness [40 80] def\nend def\n/Private 3 dict dup begin\n"
        "/BlueValues [[-10 -20] [0 0] [500 540] [510 560]] def\n/StdHW [[30 70]] def\n/StdVW [[40 80]] def\n"
        "end def\nend def\n/WeightVector [1 0] def\n/DesignVector [0] def\ncurrentdict end\ncurrentfile eexec\n";
    const Bytes a = Glyph(eBlend);
    const std::string glyphs = CharStringEntry(".notdef", {139, 139 + 100, 13, 14}) + CharStringEntry("A", a);
    const std::string priv = PrivateText(glyphs, 2, SubrsText(Subrs()),
                                         "/ForceBoldThreshold 500 def\n/StdHW [30] def\n/StdVW [40] def\n");
    return ToString(EmbeddedFont(clear, priv));
}

// A plain font of one master, written by our writer from a model.
Bytes MasterFont(EMode mode) {
    PFB::CPFB font;
    FillModel(font, "Master", {{"A", Glyph(mode)}});
    font.m_aszEncoding[65] = font.m_aszGlyphNames[1];
    const std::vector<Bytes> subrs = Subrs();
    font.ResizeSubrs(static_cast<int>(subrs.size()));
    for (size_t i = 0; i < subrs.size(); ++i)
        font.SetSubr(static_cast<int>(i), Buffer(subrs[i]), static_cast<int64_t>(subrs[i].size()));
    return WriteFont(font, false);
}

TEST(Type1MultipleMaster, ReadsTheTestFont) {
    PFB::CPFB mm;
    ASSERT_TRUE(ReadFont(mm, ToBytes(MultipleMasterFont())));
    ASSERT_TRUE(mm.IsMultipleMaster());
    ASSERT_EQ(mm.m_nGlyphs, 2);
    EXPECT_GT(mm.m_anCharStringLengths[1], 0); // the check accepted the blends
    EXPECT_EQ(mm.m_aMasters[1]->m_nBlueValues, 4);
    EXPECT_EQ(mm.m_aMasters[1]->m_adBlueValues[2], 540);
    EXPECT_EQ(mm.m_aMasters[1]->m_dStdHW, 70);
    EXPECT_EQ(mm.m_dForceBoldThreshold, 500);
}

TEST(Type1MultipleMaster, InstanceIsDrawnAtTheWeightedSums) {
    PFB::CPFB mm;
    ASSERT_TRUE(ReadFont(mm, ToBytes(MultipleMasterFont())));
    const double design[3] = {250, 0, 0};
    PFB::CPFB instance;
    ASSERT_TRUE(mm.CreateInstance(instance, design, nullptr));
    EXPECT_DOUBLE_EQ(mm.m_adWeightVector[0], 0.75);
    EXPECT_DOUBLE_EQ(mm.m_adWeightVector[1], 0.25);
    EXPECT_STREQ(instance.m_szFontName, "MMTest_250wt_0wd");
    EXPECT_STREQ(instance.m_szFullName, "MMTest_250wt_0wd");
    EXPECT_EQ(instance.m_nSubrs, 0);
    EXPECT_DOUBLE_EQ(instance.m_dItalicAngle, -2.5);
    EXPECT_DOUBLE_EQ(instance.m_dUnderlinePosition, -110);
    EXPECT_DOUBLE_EQ(instance.m_dStdHW, 40);
    EXPECT_DOUBLE_EQ(instance.m_adBlueValues[2], 510);
    EXPECT_DOUBLE_EQ(instance.m_adBlueValues[3], 522.5);
    EXPECT_FALSE(instance.m_bForceBold);
    EXPECT_DOUBLE_EQ(instance.m_adFontBBox[3], 1000); // the font's own FontBBox
    // The blended charstring holds no blend othersubr and no subroutine call.
    const Bytes a(instance.m_apCharStrings[1], instance.m_apCharStrings[1] + instance.m_anCharStringLengths[1]);
    for (size_t i = 0; i + 1 < a.size(); ++i)
        EXPECT_FALSE(a[i] == 10 && (i == 0 || a[i - 1] >= 32)) << "callsubr at " << i;
    if (!HavePeers())
        GTEST_SKIP() << "fontTools missing";
    CTempDir dir;
    ASSERT_TRUE(WriteFile(dir / "inst.t1", WriteFont(instance, false)));
    ASSERT_TRUE(WriteFile(dir / "m0.t1", MasterFont(eMaster0)));
    ASSERT_TRUE(WriteFile(dir / "m1.t1", MasterFont(eMaster1)));
    const tooltest::SRun r = Peer("blend " + tooltest::Quoted(dir / "inst.t1") + " " + tooltest::Quoted(dir / "m0.t1") +
                                  " " + tooltest::Quoted(dir / "m1.t1") + " 0.75 0.25");
    EXPECT_EQ(r.m_nExit, 0) << r.m_out;
    // The extremes are the masters themselves.
    const double heavy[3] = {1000, 0, 0};
    PFB::CPFB bold;
    ASSERT_TRUE(mm.CreateInstance(bold, heavy, nullptr));
    EXPECT_TRUE(bold.m_bForceBold);
    ASSERT_TRUE(WriteFile(dir / "bold.pfb", WriteFont(bold, true)));
    const tooltest::SRun b = Peer("blend " + tooltest::Quoted(dir / "bold.pfb") + " " + tooltest::Quoted(dir / "m0.t1") +
                                  " " + tooltest::Quoted(dir / "m1.t1") + " 0 1");
    EXPECT_EQ(b.m_nExit, 0) << b.m_out;
    // And t1disasm reads the instance.
    EXPECT_EQ(Peer("draws " + tooltest::Quoted(dir / "inst.t1")).m_nExit, 0);
}

TEST(Type1MultipleMaster, InstanceOwnsItsTexts) {
    auto mm = std::make_unique<PFB::CPFB>();
    ASSERT_TRUE(ReadFont(*mm, ToBytes(MultipleMasterFont())));
    const double design[3] = {400.7, 600.2, 12};
    PFB::CPFB instance;
    ASSERT_TRUE(mm->CreateInstance(instance, design, nullptr));
    EXPECT_STREQ(instance.m_szFontName, "MMTest_400wt_600wd");
    EXPECT_DOUBLE_EQ(instance.m_adFontMatrix[2], std::sin(-12 * 3.14159 / 180) * 0.001);
    EXPECT_DOUBLE_EQ(instance.m_dItalicAngle, 12);
    EXPECT_NE(instance.m_aszEncoding[65], mm->m_aszEncoding[65]);
    mm.reset(); // the source goes first
    EXPECT_STREQ(instance.m_aszEncoding[65], "A");
    EXPECT_STREQ(instance.m_aszGlyphNames[1], "A");
    EXPECT_STREQ(instance.m_szWeight, "All");
    EXPECT_EQ(instance.m_aszEncoding[0], PFB::SharedEmpty());
    WriteFont(instance, false);
}

TEST(Type1MultipleMaster, WidthsAndFailures) {
    PFB::CPFB plain, untouched;
    FillModel(plain, "Plain", {});
    const double design[3] = {500, 0, 0};
    untouched.m_iPaintType = 7;
    EXPECT_FALSE(plain.CreateInstance(untouched, design, nullptr));
    EXPECT_EQ(untouched.m_iPaintType, 7);

    PFB::CPFB mm;
    ASSERT_TRUE(ReadFont(mm, ToBytes(MultipleMasterFont())));
    // One axis: the width coordinate moves nothing, so both trial widths are equal and the
    // font's own width coordinate stays (no division by zero); a width of 0 is not fitted.
    for (const double width : {0.0, 650.0}) {
        const double widths[2] = {width, width};
        PFB::CPFB fitted, reference;
        ASSERT_TRUE(mm.CreateInstance(fitted, design, widths));
        ASSERT_TRUE(mm.CreateInstance(reference, design, nullptr));
        ASSERT_EQ(fitted.m_nGlyphs, 2);
        EXPECT_EQ(Bytes(fitted.m_apCharStrings[1], fitted.m_apCharStrings[1] + fitted.m_anCharStringLengths[1]),
                  Bytes(reference.m_apCharStrings[1],
                        reference.m_apCharStrings[1] + reference.m_anCharStringLengths[1]));
        PFB::CType1CharWidthParser w(&fitted);
        w.ParseWidth(fitted.m_apCharStrings[1], fitted.m_anCharStringLengths[1]);
        EXPECT_DOUBLE_EQ(w.m_dWx, 600);
    }
}

// The test tool: "fonttool t1-instance" writes the instance made in process, and
// "fonttool t1" prints the three lengths of what it wrote.
TEST(Type1MultipleMaster, FontTool) {
    const std::string tool = tooltest::ToolPath("fonttool");
    if (!std::filesystem::exists(tool))
        GTEST_SKIP() << "fonttool not built";
    CTempDir dir;
    ASSERT_TRUE(WriteFile(dir / "mm.t1", ToBytes(MultipleMasterFont())));
    const tooltest::SRun r = tooltest::Shell(tooltest::Quoted(tool) + " t1-instance " + tooltest::Quoted(dir / "mm.t1") +
                                             " " + tooltest::Quoted(dir / "inst.t1") + " 250 0");
    ASSERT_EQ(r.m_nExit, 0) << r.m_out;
    PFB::CPFB mm, instance;
    ASSERT_TRUE(ReadFont(mm, ToBytes(MultipleMasterFont())));
    const double design[3] = {250, 0, 0};
    ASSERT_TRUE(mm.CreateInstance(instance, design, nullptr));
    EXPECT_EQ(ReadFile(dir / "inst.t1"), WriteFont(instance, false));
    EXPECT_EQ(r.m_out, "Length1 " + std::to_string(instance.m_nLength1) + "\nLength2 " +
                           std::to_string(instance.m_nLength2) + "\nLength3 " + std::to_string(instance.m_nLength3) +
                           "\n");
    const tooltest::SRun p = tooltest::Shell(tooltest::Quoted(tool) + " t1 " + tooltest::Quoted(dir / "inst.t1") + " " +
                                             tooltest::Quoted(dir / "inst.pfb") + " --pfb --no-check");
    ASSERT_EQ(p.m_nExit, 0) << p.m_out;
    PFB::CPFB back;
    ASSERT_TRUE(ReadFont(back, ReadFile(dir / "inst.pfb")));
    EXPECT_TRUE(back.m_bPFB);
    EXPECT_EQ(p.m_out, "Length1 " + std::to_string(back.m_nLength1) + "\nLength2 " + std::to_string(back.m_nLength2) +
                           "\nLength3 " + std::to_string(back.m_nLength3) + "\n");
    // A plain font has no instance; a missing file and a bad command line are refused.
    EXPECT_EQ(tooltest::Shell(tooltest::Quoted(tool) + " t1-instance " + tooltest::Quoted(dir / "inst.pfb") + " " +
                              tooltest::Quoted(dir / "x.t1") + " 250 0 2>/dev/null")
                  .m_nExit,
              1);
    EXPECT_EQ(tooltest::Shell(tooltest::Quoted(tool) + " t1 " + tooltest::Quoted(dir / "none.t1") + " " +
                              tooltest::Quoted(dir / "x.t1") + " 2>/dev/null")
                  .m_nExit,
              1);
    EXPECT_EQ(tooltest::Shell(tooltest::Quoted(tool) + " t1 only-one 2>/dev/null").m_nExit, 2);
}

TEST(Type1MultipleMaster, BlenderWritesPlainNumbers) {
    PFB::CPFB font;
    font.m_nMasters = 2;
    font.m_adWeightVector = {0.5, 0.5};
    PFB::CType1CharStringBlender blender(&font);
    // 10 20 2 4 4 15 callothersubr pop pop rlineto
    const Bytes in = {139 + 10, 139 + 20, 139 + 2, 139 + 4, 139 + 4, 139 + 15, 12, 16, 12, 17, 12, 17, 5};
    unsigned char* out = nullptr;
    int64_t length = 0;
    EXPECT_EQ(blender.BlendCharString(in.data(), static_cast<int64_t>(in.size()), out, length), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Bytes(out, out + length), (Bytes{139 + 11, 139 + 22, 5}));
    std::free(out);
}

} // namespace
