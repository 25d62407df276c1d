// Text runs: growth of the arrays, boxes in both writing directions, codes appended from a text
// state, positions, lengths and angles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../pdf/document/document_test_util.h"
#include "text/cmaps/cmapencoding.h"
#include "text/fonts/font.h"
#include "text/fonts/text.h"

namespace {

using readertest::MakePdf;

// The capacity stays strictly above the count: a count of 0 already gives 64 and a count of
// exactly 64 moves on to 128. Shrinking to 10 keeps the arrays at 128, and Clear is what brings
// the capacity back to 0.
TEST(TextRuns, CountGrowsInSteps) {
    PDF::CText run;
    run.SetCount(0);
    EXPECT_EQ(run.m_nCapacity, 64);
    run.SetCount(64);
    EXPECT_EQ(run.m_nCapacity, 128);
    run.SetCount(10);
    EXPECT_EQ(run.m_nCapacity, 128);
    EXPECT_EQ(run.GetCount(), 10);
    run.Clear();
    EXPECT_EQ(run.m_nCapacity, 0);
}

TEST(TextRuns, BoundsInBothDirections) {
    PDF::CText run;
    run.m_dFontSize = 10;
    run.SetCount(1);
    // The first number is the glyph's width, the second its advance. They are equal here, so only
    // the later run with {4, 6} tells them apart.
    run.GetMetrics()[0] = {5, 5};
    double l, b, r, t;
    run.GetBounds(l, b, r, t, 0, 1);
    EXPECT_EQ(l, 0);
    // Horizontal boxes take their height from the font size: from a quarter below the baseline
    // (-2.5 at size 10) to the full size above it.
    EXPECT_EQ(b, -2.5);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(t, 10);
    run.m_bVertical = true;
    run.GetMetrics()[0] = {-5, -5};
    run.GetBounds(l, b, r, t, 0, 1);
    // In vertical writing the column is centred on the origin, 0.4 of the font size to each side,
    // and the negative width becomes the extent down the page.
    EXPECT_EQ(l, -4);
    EXPECT_EQ(b, -5);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(t, 0);
    // A negative count runs to the end; the text matrix and rise move the box.
    run.m_bVertical = false;
    run.SetCount(3);
    for (int i = 0; i < 3; ++i)
        run.GetMetrics()[i] = {4, 6};
    run.m_aTextMatrix[4] = 100;
    run.m_dRise = 1;
    run.GetBounds(l, b, r, t, 1, -1);
    // Glyph 1 starts one advance in, 100 + 6 = 106. The right edge adds the advance of glyph 1 but
    // only the width of the last glyph: 100 + 6 + 6 + 4 = 116.
    EXPECT_EQ(l, 106);
    EXPECT_EQ(r, 116);
    // The rise of 1 shifts both edges, -2.5 to -1.5 and 10 to 11.
    EXPECT_EQ(b, -1.5);
    EXPECT_EQ(t, 11);
}

TEST(TextRuns, AppendCodesAndMeasure) {
    PDF::InstallFontObjects();
    PDF::InstallCMapEncodings();
    doctest::SOpened opened(MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
         "<< /Type /Font /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [5 0 R] >>",
         "<< /Type /Font /Subtype /CIDFontType2 /W [1 [500]] /DW2 [880 -1000] >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Foo >>"}));
    PDF::CFont* pFont = opened->GetFont(opened->GetFile()->GetObject(3, 0));
    ASSERT_NE(pFont, nullptr);
    PDF::CTextState state;
    state.m_pFont = pFont;
    state.m_dFontSize = 10;
    state.m_dWordSpacing = 2;
    state.m_aTextMatrix[4] = 50;
    // The run takes its own start from the state here, before any codes are appended, so it must
    // be built while the matrix still holds 50.
    PDF::CText run(state);
    run.AppendCodes(state, reinterpret_cast<const unsigned char*>("A B"), 3);
    ASSERT_EQ(run.GetCount(), 3);
    EXPECT_EQ(run.GetText()[0], 'A');
    EXPECT_DOUBLE_EQ(run.GetMetrics()[0].m_dWidth, 6.67);  // Helvetica A 667
    EXPECT_DOUBLE_EQ(run.GetMetrics()[1].m_dAdvance, 2.78 + 2); // space with word spacing
    // AppendCodes also moves the caller's state to the end of the text, 50 + 18.12 = 68.12, ready
    // for a following run.
    EXPECT_DOUBLE_EQ(state.m_aTextMatrix[4], 50 + 6.67 + 4.78 + 6.67);
    double dx, dy;
    ASSERT_TRUE(run.GetDisplacement(dx, dy));
    EXPECT_DOUBLE_EQ(dx, 6.67 + 4.78 + 6.67);
    EXPECT_EQ(dy, 0);
    EXPECT_DOUBLE_EQ(run.GetLength(), dx);
    EXPECT_EQ(run.GetAngle(), 0);
    EXPECT_DOUBLE_EQ(run.GetPositions()[1].x, 50 + 6.67);
    EXPECT_DOUBLE_EQ(run.GetFontSizeOnDevice(), 10);
    // This is the width of the space at size 10, not the mean of the three glyphs, which would be
    // about 5.37.
    EXPECT_DOUBLE_EQ(run.GetAverageWidthOnDevice(), 2.78);
    EXPECT_EQ(run.GetLowerText()[0], 'a');
    double m[6];
    run.GetRenderingMatrix(m);
    // The font size is multiplied into the scale, while the origin remains the run's start of 50
    // although the state has moved on.
    EXPECT_EQ(m[0], 10);
    EXPECT_EQ(m[4], 50);
    // Turned by 90 degrees: the angle follows; backwards text has a negative length.
    run.m_aTextMatrix[0] = 0;
    run.m_aTextMatrix[1] = 1;
    run.m_aTextMatrix[2] = -1;
    run.m_aTextMatrix[3] = 0;
    // The matrix was written directly into the run after GetAngle had already answered 0, so the
    // unchanged count is set again before the new angle is asked for.
    run.SetCount(run.GetCount());
    EXPECT_NEAR(run.GetAngle(), M_PI / 2, 1e-12);
    run.m_aTextMatrix[0] = -1;
    run.m_aTextMatrix[1] = 0;
    run.m_aTextMatrix[2] = 0;
    run.m_aTextMatrix[3] = 1;
    run.SetCount(run.GetCount());
    EXPECT_NEAR(run.GetAngle(), M_PI, 1e-12);
    // Vertical writing with two-byte codes.
    PDF::CFont* pVertical = opened->GetFont(opened->GetFile()->GetObject(4, 0));
    ASSERT_NE(pVertical, nullptr);
    PDF::CTextState vstate;
    vstate.m_pFont = pVertical;
    vstate.m_dFontSize = 10;
    vstate.m_nWMode = 1;
    PDF::CText vrun(vstate);
    // The length is passed because the codes contain zero bytes; four bytes make two codes under
    // Identity-V.
    vrun.AppendCodes(vstate, reinterpret_cast<const unsigned char*>("\x00\x01\x00\x02"), 4);
    ASSERT_EQ(vrun.GetCount(), 2);
    EXPECT_EQ(vrun.GetText()[0], 1) << "no Unicode: the code";
    // The advance comes from the second number of /DW2, -1000 / 1000 * 10 = -10, not from the
    // horizontal width of 500 that /W gives CID 1. Two codes move the state to -20.
    EXPECT_DOUBLE_EQ(vrun.GetMetrics()[0].m_dWidth, -10);
    EXPECT_DOUBLE_EQ(vstate.m_aTextMatrix[5], -20);
    EXPECT_GT(vrun.GetLength(), 0) << "down the page is forwards in vertical writing";
    // SetText without an encoding changes nothing; the font name loses its tag.
    PDF::CText plain;
    plain.SetText(reinterpret_cast<const unsigned short*>(u"abc"));
    EXPECT_EQ(plain.GetCount(), 0);
    EXPECT_EQ(plain.GetFontName(), nullptr);
    PDF::CText named(pFont);
    // No length is given, so the text must end with a zero. Unlike the run above, this one has a
    // font whose encoding can turn the characters into codes.
    named.SetText(reinterpret_cast<const unsigned short*>(u"abc"));
    EXPECT_EQ(named.GetCount(), 3);
}

TEST(TextRuns, Type3BoxesComeFromTheFontBox) {
    PDF::InstallFontObjects();
    doctest::SOpened opened(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                     "<< /Type /Font /Subtype /Type3 /FontBBox [0 -100 750 750] /FontMatrix [0.002 0 0 "
                                     "0.001 0 0] /CharProcs << >> /FirstChar 65 /Widths [500] >>"}));
    PDF::CFont* pFont = opened->GetFont(opened->GetFile()->GetObject(3, 0));
    ASSERT_NE(pFont, nullptr);
    ASSERT_EQ(pFont->GetFontType(), -1);
    PDF::CTextState state;
    state.m_pFont = pFont;
    state.m_dFontSize = 10;
    PDF::CText run(state);
    run.AppendCodes(state, reinterpret_cast<const unsigned char*>("A"), 1);
    ASSERT_EQ(run.GetCount(), 1);
    EXPECT_DOUBLE_EQ(run.GetMetrics()[0].m_dWidth, 10) << "500 in units of the font matrix (0.002)";
    double l, b, r, t;
    run.GetBounds(l, b, r, t, 0, 1);
    EXPECT_DOUBLE_EQ(l, 0);
    // The right edge is the glyph's width of 10; the font box would give 750 * 0.002 * 10 = 15.
    EXPECT_DOUBLE_EQ(r, 10);
    // Bottom and top do come from the box, through the vertical scale of 0.001: -100 * 0.001 * 10
    // = -1 and 750 * 0.001 * 10 = 7.5. The two scales differ, so mixing up the axes would show.
    EXPECT_DOUBLE_EQ(b, -1);
    EXPECT_DOUBLE_EQ(t, 7.5);
}

} // namespace
