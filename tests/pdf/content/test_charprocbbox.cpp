// The measured box of Type 3 fonts: what each painting operator of a glyph procedure adds, text
// shown inside procedures with its spacing and writing direction, and procedures that would
// run away (a font showing itself, fonts showing each other, deep nesting, many glyphs).
#include <gtest/gtest.h>

#include <chrono>

#include "pdf/content/charprocbbox.h"
#include "text/fonts/font.h"
#include "text/fonts/type3.h"
#include "type3_test_util.h"

namespace {

using contenttest::SOpened;
using type3test::SType3;

// Writes small PDF files holding Type 3 fonts, has the font compute its box from the glyph
// procedures and compares the corners. FontObject fetches the font from the opened file, by
// default as object 3, and gives null if that object is missing. The table rows measure one glyph
// at a time, while the later tests cover many glyphs, broken input and fonts or forms that refer
// to themselves. The last test swaps the measuring function for a counting one, which is state
// outside the test and has to be put back.
PDF::CFont* FontObject(SOpened& opened, int nObject = 3) {
    PDF::CObjectPtr p = opened->GetFile()->GetObject(nObject, 0);
    return p.IsNull() ? nullptr : opened->GetFont(p);
}

// The box is x1 y1 x2 y2 in the units of the procedure, not scaled by the font matrix. It takes in
// the origin: "10 10 80 80 re f" spans 10 to 90, yet the expected box is 0 0 90 90.
struct SBoxCase {
    const char* m_szName;
    const char* m_szProc;
    double m_aBox[4];
};

// A stroke widens the bounds by half the line width, scaled by the current matrix. With scale 2 by
// 3 and "4 w", the line from 10 10 to 20 10 becomes 20..40 at height 30, widened by 4 and 6, so
// the far corner is 44 36. Text at size 10 reaches from -2.5 to 10 around the baseline, and its
// width is the sum of the advances: two A with Tc 1 give 2 * (6.67 + 1) = 15.34.
class Type3Box : public ::testing::TestWithParam<SBoxCase> {};

// In vertical text Tc is added to a negative advance, so it shortens the run: two codes with Tc 2
// give 2 * (-10 + 2) = -16, and Tz changes nothing. In a TJ array -1000 moves the next string by a
// full font size: 6.67 + 10 + 6.67 = 23.34.
TEST_P(Type3Box, OfOneGlyph) {
    const SBoxCase& c = GetParam();
    PDF::InstallContentServices();
    SType3 f;
    f.m_procs = {c.m_szProc};
    f.m_resources = type3test::CommonResources(type3test::FirstExtra(f));
    f.m_extra = type3test::CommonExtra();
    SOpened opened(type3test::Type3Pdf(f));
    ASSERT_TRUE(opened.m_bOpened);
    PDF::CFont* pFont = FontObject(opened);
    ASSERT_NE(pFont, nullptr);
    ASSERT_TRUE(pFont->IsType3());
    PDF::SFontRect box;
    const bool bArea = pFont->ComputeFontBBox(box);
    const double got[4] = {box.x1, box.y1, box.x2, box.y2};
    // Widths such as 6.67 are results of floating-point arithmetic, hence a tolerance instead of
    // equality.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], c.m_aBox[i], 1e-9) << c.m_szName << " value " << i;
    // The return value tells whether the box has an area. A row whose expected width or height is
    // zero, such as the path ended by n, therefore expects false.
    EXPECT_EQ(bArea, c.m_aBox[2] - c.m_aBox[0] != 0 && c.m_aBox[3] - c.m_aBox[1] != 0) << c.m_szName;
}

// Helvetica: A 667, space 278 (1/1000 of the font size).
INSTANTIATE_TEST_SUITE_P(
    Operators, Type3Box,
    ::testing::Values(
        SBoxCase{"stroked line, width 10", "10 w 0 0 m 100 0 l S", {-5, -5, 105, 5}},
        SBoxCase{"filled square from the origin's side", "10 10 80 80 re f", {0, 0, 90, 90}},
        SBoxCase{"zero-width fill adds nothing", "50 0 m 50 100 l f", {0, 0, 0, 0}},
        SBoxCase{"fill and stroke with the line width", "2 w 10 10 m 20 20 l 30 10 l h B", {0, 0, 31, 21}},
        SBoxCase{"even-odd fill and stroke", "2 w -10 -10 20 20 re B*", {-11, -11, 11, 11}},
        SBoxCase{"end path adds nothing", "10 w 10 10 m 200 200 l n", {0, 0, 0, 0}},
        SBoxCase{"clip without painting", "0 0 500 500 re W n", {0, 0, 0, 0}},
        SBoxCase{"curve control points count", "0 0 m 50 100 100 100 100 0 c f", {0, 0, 100, 100}},
        SBoxCase{"v and y curves", "0 0 m 30 60 40 0 v 40 0 m 80 -20 90 0 y f", {0, -20, 90, 60}},
        SBoxCase{"rotated rectangle", "0 1 -1 0 0 0 cm 0 0 100 10 re f", {-10, 0, 0, 100}},
        SBoxCase{"stroke under a scaling", "q 2 0 0 3 0 0 cm 4 w 10 10 m 20 10 l S Q", {0, 0, 44, 36}},
        SBoxCase{"inline image as the unit square", "q 100 0 0 50 10 20 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI Q",
                 {0, 0, 110, 70}},
        SBoxCase{"image XObject", "q 100 0 0 50 10 20 cm /Im1 Do Q", {0, 0, 110, 70}},
        SBoxCase{"form XObject: its BBox under its Matrix", "q 2 0 0 2 0 0 cm /Fm1 Do Q", {0, 0, 30, 30}},
        SBoxCase{"form XObject keeps the current path", "0 0 m 40 40 l /Fm1 Do S", {-0.5, -0.5, 40.5, 40.5}},
        SBoxCase{"text", "BT /F1 10 Tf (A) Tj ET", {0, -2.5, 6.67, 10}},
        SBoxCase{"text with Tc", "BT /F1 10 Tf 1 Tc (AA) Tj ET", {0, -2.5, 15.34, 10}},
        SBoxCase{"text with Tw on a space", "BT /F1 10 Tf 3 Tw ( ) Tj ET", {0, -2.5, 5.78, 10}},
        SBoxCase{"text with Tw on another code", "BT /F1 10 Tf 3 Tw (A) Tj ET", {0, -2.5, 6.67, 10}},
        SBoxCase{"text with Tz", "BT /F1 10 Tf 50 Tz (A) Tj ET", {0, -2.5, 3.335, 10}},
        SBoxCase{"text with rise", "BT /F1 10 Tf 5 Ts (A) Tj ET", {0, 0, 6.67, 15}},
        SBoxCase{"stroked text takes the line width", "2 w BT /F1 10 Tf 1 Tr (A) Tj ET", {-1, -3.5, 7.67, 11}},
        SBoxCase{"text advances between strings", "BT /F1 10 Tf 100 0 Td (A) Tj (A) Tj ET", {0, -2.5, 113.34, 10}},
        SBoxCase{"TJ adjustments move the text", "BT /F1 10 Tf [(A) -1000 (A)] TJ ET", {0, -2.5, 23.34, 10}},
        SBoxCase{"text under a text matrix", "BT /F1 10 Tf 2 0 0 2 0 0 Tm (A) Tj ET", {0, -5, 13.34, 20}},
        SBoxCase{"vertical text runs down", "BT /F2 10 Tf <0001> Tj ET", {-4, -10, 4, 0}},
        SBoxCase{"vertical text with Tc, without Tz", "BT /F2 10 Tf 50 Tz 2 Tc <00010001> Tj ET", {-4, -16, 4, 0}}));

TEST(Type3Box, GrowsOverAllGlyphsAndIsKept) {
    PDF::InstallContentServices();
    SType3 f;
    // The three procedures supply different edges: the second the lower left corner -20 -30, the
    // first the top 10 + 80 = 90, and the third the right edge, 500 plus half the line width of 2.
    f.m_procs = {"10 10 80 80 re f", "-20 -30 10 10 re f", "0 0 m 500 0 l 2 w S"};
    SOpened opened(type3test::Type3Pdf(f));
    PDF::CFont* pFont = FontObject(opened);
    ASSERT_NE(pFont, nullptr);
    PDF::SFontRect box;
    EXPECT_TRUE(pFont->ComputeFontBBox(box));
    EXPECT_DOUBLE_EQ(box.x1, -20);
    EXPECT_DOUBLE_EQ(box.y1, -30);
    EXPECT_DOUBLE_EQ(box.x2, 501);
    EXPECT_DOUBLE_EQ(box.y2, 90);
    // The glyph procedures are not read again.
    (*PDF::CObjectPtr((*pFont->GetDictionary())["CharProcs"])).DeleteEntry("g2");
    // A fresh rectangle, so that the 501 below cannot be left over from the first call.
    PDF::SFontRect again;
    EXPECT_TRUE(pFont->ComputeFontBBox(again));
    EXPECT_DOUBLE_EQ(again.x2, 501);
}

TEST(Type3Box, WithoutCharProcsNoBox) {
    PDF::InstallContentServices();
    // The dictionary has a FontBBox of 0 0 500 500 but no CharProcs. The declared box does not
    // stand in for the measured one.
    SOpened opened(readertest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                        "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] "
                                        "/FontBBox [0 0 500 500] /FirstChar 65 /LastChar 65 /Widths [500] "
                                        "/Encoding << /Differences [65 /a] >> >>"}));
    PDF::CFont* pFont = FontObject(opened);
    ASSERT_NE(pFont, nullptr);
    // Starts with values other than zero to show that the rectangle is cleared even when the call
    // returns false.
    PDF::SFontRect box{1, 2, 3, 4};
    EXPECT_FALSE(pFont->ComputeFontBBox(box));
    EXPECT_EQ(box.x1, 0);
    EXPECT_EQ(box.y2, 0);
}

TEST(Type3Box, ABrokenProcedureDoesNotStopTheOthers) {
    PDF::InstallContentServices();
    SType3 f;
    // The square before the garbage still counts and gives the corner 10 10. The second procedure
    // never paints its path and adds nothing; the third, read after the broken one, gives the
    // corner -5 -5.
    f.m_procs = {"0 0 10 10 re f \x01\x02 garbage(", "0 0 m 1 1 l", "-5 -5 1 1 re f"};
    SOpened opened(type3test::Type3Pdf(f));
    PDF::CFont* pFont = FontObject(opened);
    ASSERT_NE(pFont, nullptr);
    PDF::SFontRect box;
    EXPECT_TRUE(pFont->ComputeFontBBox(box));
    EXPECT_DOUBLE_EQ(box.x1, -5);
    EXPECT_DOUBLE_EQ(box.y1, -5);
    EXPECT_DOUBLE_EQ(box.x2, 10);
    EXPECT_DOUBLE_EQ(box.y2, 10);
}

// A procedure showing text in its own font: the inner use finds the font being measured and
// contributes nothing, the outer measuring goes on.
TEST(Type3Bounded, AFontShowingItself) {
    PDF::InstallContentServices();
    SType3 f;
    f.m_procs = {"BT /T 10 Tf (AAAA) Tj ET 0 0 100 100 re f"};
    // Object 3 is the font under test, which closes the loop.
    f.m_resources = "<< /Font << /T 3 0 R >> >>";
    SOpened opened(type3test::Type3Pdf(f));
    PDF::CFont* pFont = FontObject(opened);
    ASSERT_NE(pFont, nullptr);
    PDF::SFontRect box;
    EXPECT_TRUE(pFont->ComputeFontBBox(box));
    EXPECT_DOUBLE_EQ(box.x2, 100);
    EXPECT_DOUBLE_EQ(box.y2, 100);
}

// Fonts that show each other, and a chain of fonts each showing the next, end; the fonts
// beyond the measuring depth give no box for that use.
TEST(Type3Bounded, FontsShowingEachOtherAndLongChains) {
    PDF::InstallContentServices();
    constexpr int kFonts = 40;
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
    // Font i is object 3 + 2i, its procedure 4 + 2i; it shows font i + 1 (the last one font 0).
    for (int i = 0; i < kFonts; ++i) {
        // The remainder turns the chain into a ring: font 0 names object 5, and font 39 names
        // object 3 again.
        const int next = 3 + 2 * ((i + 1) % kFonts);
        bodies.push_back("<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 0 0] "
                         "/CharProcs << /a " +
                         std::to_string(4 + 2 * i) +
                         " 0 R >> /Encoding << /Differences [65 /a] >> /FirstChar 65 /LastChar 65 /Widths [1000] "
                         "/Resources << /Font << /N " +
                         std::to_string(next) + " 0 R >> >> >>");
        // Size 1000 times the font matrix of 0.001 is a scale of 1, so a shown glyph keeps its
        // units and one A advances by 1000. The rectangles differ in width, from 10 for font 0 to
        // 49 for font 39.
        bodies.push_back(contenttest::Stream("", "0 0 " + std::to_string(10 + i) + " 10 re f BT /N 1000 Tf (A) Tj ET"));
    }
    SOpened opened(readertest::MakePdf(bodies));
    // Starting at the first, middle and last font enters the ring at different places.
    for (int i : {0, kFonts / 2, kFonts - 1}) {
        PDF::CFont* pFont = FontObject(opened, 3 + 2 * i);
        ASSERT_NE(pFont, nullptr);
        PDF::SFontRect box;
        EXPECT_TRUE(pFont->ComputeFontBBox(box)) << i;
        // How much the shown fonts add depends on the measuring depth, so only bounds are checked:
        // the font's own rectangle below and the advance of its text above.
        EXPECT_GE(box.x2, 10 + i) << i;
        EXPECT_LE(box.x2, 1000 + 1e-9) << i << ": a run of the advance 1000 at most";
    }
}

TEST(Type3Bounded, DeepNestingEndsWithTheParsersReports) {
    PDF::InstallContentServices();
    std::string deep;
    // Each level moves the origin one unit to the right, so the place of the square at the end
    // depends on how many levels are followed. That is why x2 is only given a lower bound further
    // down.
    for (int i = 0; i < 5000; ++i)
        deep += "q 1 0 0 1 1 0 cm ";
    deep += "0 0 1 1 re f";
    for (int i = 0; i < 5000; ++i)
        deep += " Q";
    SType3 f;
    f.m_procs = {deep, "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[ 0 0 3 3 re f",
                 "q 2 0 0 2 0 0 cm /Fm1 Do /Fm2 Do Q"};
    // Two forms that paint each other: their content is not entered, only their boxes count.
    f.m_resources = "<< /XObject << /Fm1 7 0 R /Fm2 8 0 R >> >>";
    // These become objects 7 and 8: catalog, page tree and font take 1 to 3, and the three
    // procedures 4 to 6. Changing the number of procedures means changing the references.
    f.m_extra = {contenttest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << "
                                     "/Fm2 8 0 R >> >>",
                                     "/Fm2 Do"),
                 contenttest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 20 5] /Resources << /XObject << "
                                     "/Fm1 7 0 R >> >>",
                                     "/Fm1 Do")};
    SOpened opened(type3test::Type3Pdf(f));
    PDF::CFont* pFont = FontObject(opened);
    ASSERT_NE(pFont, nullptr);
    PDF::SFontRect box;
    EXPECT_TRUE(pFont->ComputeFontBBox(box));
    // Under the scale of 2 the second form's box of 20 by 5 reaches x 40, and the first form's box
    // of 10 by 10 reaches y 20. No other procedure paints higher than that.
    EXPECT_GE(box.x2, 40);
    EXPECT_DOUBLE_EQ(box.y2, 20);
    EXPECT_FALSE(opened.m_recorder.m_codes.empty()) << "the parser reports what it could not follow";
}

// Stands outside the tests because the measurer has no parameter that could carry a count.
int g_nMeasured = 0;
// Passes the work on to the real computer, so the boxes stay correct while the calls are counted.
bool CountingMeasurer(PDF::CDocument* pDocument, PDF::CObject* pResources, PDF::IByteStream* pStream,
                      PDF::SFontRect& box) {
    ++g_nMeasured;
    return PDF::CCharProcBBoxComputer::Measure(pDocument, pResources, pStream, box);
}

TEST(Type3Bounded, TenThousandGlyphsMeasuredOnce) {
    PDF::InstallContentServices();
    SType3 f;
    // The widths run from 1 to 97 and start over, so the widest glyph, first met at i = 96, gives
    // the x2 of 97 expected below.
    for (int i = 0; i < 10000; ++i)
        f.m_procs.push_back("0 0 " + std::to_string(i % 97 + 1) + " 10 re f");
    SOpened opened(type3test::Type3Pdf(f));
    PDF::CFont* pFont = FontObject(opened);
    ASSERT_NE(pFont, nullptr);
    g_nMeasured = 0;
    // Has to be in place before the first ComputeFontBBox, as the font keeps its box and would not
    // call the measurer later.
    PDF::SetCharProcMeasurer(&CountingMeasurer);
    PDF::SFontRect box;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(pFont->ComputeFontBBox(box));
    EXPECT_TRUE(pFont->ComputeFontBBox(box));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The measurer is shared by the whole program; without this, later tests would go on using the
    // counting one.
    PDF::InstallCharProcBBoxComputer();
    // Two calls were made, so one count per glyph shows that the second call measured nothing.
    EXPECT_EQ(g_nMeasured, 10000);
    EXPECT_DOUBLE_EQ(box.x2, 97);
    // A wide limit that catches runaway growth, not small changes in speed.
    EXPECT_LT(seconds, 20);
}

} // namespace
