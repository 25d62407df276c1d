// Decoding and encoding glyphs: flags and repeat runs, coordinate deltas, composites with
// transforms and with point-number anchors.
#include <gtest/gtest.h>

#include "../../base/trace_capture.h"
#include "fonts/truetype/ttf.h"
#include "ttf_test_util.h"

namespace {

using namespace ttftest;

// Encodes the glyph held by src into a fresh codec at position 0 and decodes it again.
void Reencode(TTF::CTTF& font, TTF::CGlyf& src, TTF::CGlyf& out) {
    out.Free();
    out.MoveGlyph(src);
    out.m_nPosition = 0;
    ASSERT_TRUE(out.Serialize(font));
    EXPECT_EQ(out.m_nSize % 4, 0u);
    out.m_nPosition = 0;
    ASSERT_TRUE(out.Parse(font));
}

TEST(TrueTypeGlyf, RepeatPastThePointCount) {
    pdfa_test::CTraceCapture trace;
    TTF::CTTF font;
    font.m_maxp.m_nMaxContours = 5;
    CBE w;
    w.S16(1).S16(0).S16(0).S16(10).S16(10).U16(2).U16(0);
    w.U8(0x01 | 0x08).U8(3).Zeros(12);
    Fill(font.m_glyf, w.b);
    EXPECT_FALSE(font.m_glyf.Parse(font));
    EXPECT_TRUE(trace.Has("E", "TTF", "Invalid repeat count"));
    EXPECT_EQ(font.m_glyf.m_nNumberOfContours, 0);
}

TEST(TrueTypeGlyf, HeaderChecks) {
    {
        pdfa_test::CTraceCapture trace;
        TTF::CTTF font;
        font.m_maxp.m_nMaxContours = 5;
        CBE w;
        w.S16(-2).Zeros(30);
        Fill(font.m_glyf, w.b);
        EXPECT_FALSE(font.m_glyf.Parse(font));
        EXPECT_TRUE(trace.Has("E", "TTF", "Invalid numberOfContours."));
    }
    // More contours than maxp's maxContours (a damaged maxp; viewers draw the glyph): six
    // contours of one point each are read.
    {
        TTF::CTTF font;
        font.m_maxp.m_nMaxContours = 5;
        CBE w;
        w.S16(6).S16(0).S16(0).S16(60).S16(60);
        for (unsigned k = 0; k < 6; ++k)
            w.U16(k);
        w.U16(0);
        for (unsigned k = 0; k < 6; ++k)
            w.U8(0x01 | 0x02 | 0x04 | 0x10 | 0x20); // on the curve, both deltas positive bytes
        for (unsigned k = 0; k < 12; ++k)
            w.U8(10);
        Fill(font.m_glyf, w.b);
        EXPECT_TRUE(font.m_glyf.Parse(font));
        EXPECT_FALSE(font.m_glyf.HasOverrun());
        EXPECT_EQ(font.m_glyf.m_nNumberOfContours, 6);
        ASSERT_EQ(font.m_glyf.GetPointCount(), 6u);
        EXPECT_EQ(font.m_glyf.m_aX[5], 60);
        EXPECT_EQ(font.m_glyf.m_aY[5], 60);
    }
    // Descending end points.
    pdfa_test::CTraceCapture trace;
    TTF::CTTF font;
    font.m_maxp.m_nMaxContours = 5;
    CBE w;
    w.S16(2).S16(0).S16(0).S16(0).S16(0).U16(5).U16(3).U16(0).Zeros(20);
    Fill(font.m_glyf, w.b);
    EXPECT_FALSE(font.m_glyf.Parse(font));
    EXPECT_TRUE(trace.Has("E", "TTF", "Invalid end points."));
    // Fewer than 10 bytes left, and nothing left.
    Fill(font.m_glyf, Bytes(12, 0));
    font.m_glyf.m_nPosition = 4;
    EXPECT_FALSE(font.m_glyf.Parse(font));
    font.m_glyf.m_nPosition = 12;
    EXPECT_TRUE(font.m_glyf.Parse(font));
}

TEST(TrueTypeGlyf, RepeatRunsOf300EqualFlags) {
    TTF::CTTF font;
    font.m_maxp.m_nMaxContours = 5;
    TTF::CGlyf g;
    g.m_nNumberOfContours = 1;
    g.m_nXMax = 299;
    g.m_aEndPoints = {299};
    for (int i = 0; i < 300; ++i) {
        g.m_aFlags.push_back(1);
        g.m_aX.push_back(static_cast<std::int16_t>(i + 1)); // every delta 1
        g.m_aY.push_back(static_cast<std::int16_t>(i + 1));
    }
    TTF::CGlyf out;
    const auto x = g.m_aX;
    Reencode(font, g, out);
    EXPECT_EQ(out.m_aX, x);
    EXPECT_EQ(out.m_aY, x);
    // Flags start after the header (10), the end point (2) and the instruction length (2).
    const unsigned char* p = out.m_pData + 14;
    const unsigned flag = 0x01 | 0x02 | 0x04 | 0x10 | 0x20;
    EXPECT_EQ(p[0], flag | 0x08);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], flag | 0x08);
    EXPECT_EQ(p[3], 299 - 256);
}

TEST(TrueTypeGlyf, CoordinateDeltas) {
    // Deltas and the flag bits they give (x; y takes the bits shifted by one).
    struct SCase {
        int delta;
        unsigned bits;
    } cases[] = {{0, 0x10}, {5, 0x12}, {-5, 0x02}, {255, 0x12}, {-255, 0x02}, {256, 0x00}, {-300, 0x00}, {-32768, 0x00}};
    for (const SCase& c : cases) {
        TTF::CTTF font;
        font.m_maxp.m_nMaxContours = 1;
        TTF::CGlyf g;
        g.m_nNumberOfContours = 1;
        g.m_aEndPoints = {1};
        g.m_aFlags = {0x01, 0x01 | 0x40 | 0x08};
        g.m_aX = {100, static_cast<std::int16_t>(100 + c.delta)};
        g.m_aY = {-7, static_cast<std::int16_t>(-7 + c.delta)};
        const auto x = g.m_aX, y = g.m_aY;
        TTF::CGlyf out;
        Reencode(font, g, out);
        EXPECT_EQ(out.m_aX, x) << c.delta;
        EXPECT_EQ(out.m_aY, y) << c.delta;
        const unsigned yBits = ((c.bits & 0x02) ? 0x04 : 0) | ((c.bits & 0x10) ? 0x20 : 0);
        // Only 0xC1 of the old flag is kept (the repeat bit 0x08 is not).
        EXPECT_EQ(out.m_aFlags[1], 0x41 | c.bits | yBits) << c.delta;
    }
}

TEST(TrueTypeGlyf, CompositeTransforms) {
    for (bool scaled : {true, false}) {
        TTF::CTTF font;
        TTF::CGlyf g;
        g.m_nNumberOfContours = -1;
        TTF::CGlyf::SComponent c;
        c.m_nFlags = 0x0002 | 0x0004 | 0x0200;
        c.m_nGlyphIndex = 3;
        c.m_nDX = -20;
        c.m_nDY = 300;
        if (scaled)
            c.m_nXX = c.m_nYY = 0x2000;
        g.m_aComponents = {c, c};
        g.m_aComponents[1].m_nGlyphIndex = 4;
        g.m_aInstructions = {0xB0, 0x01};
        TTF::CGlyf out;
        Reencode(font, g, out);
        ASSERT_EQ(out.m_aComponents.size(), 2u);
        const unsigned flags = U16At(Bytes(out.m_pData, out.m_pData + 12), 10);
        // Words, x and y values, more components, the kept USE_MY_METRICS; the scale as a
        // 2x2 transform; ROUND_XY_TO_GRID is not kept.
        EXPECT_EQ(flags, 0x0001u | 0x0002 | 0x0020 | 0x0200 | (scaled ? 0x80u : 0));
        const unsigned last = out.m_aComponents[1].m_nFlags;
        EXPECT_EQ(last & 0x0120, 0x0100u);
        EXPECT_EQ(out.m_aComponents[0].m_nXX, scaled ? 0x2000 : 0x4000);
        EXPECT_EQ(out.m_aComponents[0].m_nYY, scaled ? 0x2000 : 0x4000);
        EXPECT_EQ(out.m_aComponents[1].m_nDX, -20);
        EXPECT_EQ(out.m_aComponents[1].m_nDY, 300);
        EXPECT_EQ(out.m_aInstructions, (TTF::CArray<std::uint8_t>{0xB0, 0x01}));
        // Header, two components of 8 (+8 for a transform), instructions of 2 + 2.
        EXPECT_EQ(out.m_nSize, (10u + 2 * (scaled ? 16 : 8) + 4 + 3) & ~3u);
    }
}

TEST(TrueTypeGlyf, ComponentAnchoredByPointNumbers) {
    // A second component placed by matching point 7 of the glyph so far with its point 2,
    // given as bytes, decoded and encoded again.
    TTF::CTTF font;
    CBE w;
    w.S16(-1).S16(0).S16(0).S16(100).S16(100);
    w.U16(0x0003 | 0x0020).U16(1).S16(10).S16(20);
    w.U16(0x0000).U16(2).U8(7).U8(2);
    w.Zeros(2);
    Fill(font.m_glyf, w.b);
    ASSERT_TRUE(font.m_glyf.Parse(font));
    ASSERT_EQ(font.m_glyf.m_aComponents.size(), 2u);
    const auto& anchored = font.m_glyf.m_aComponents[1];
    EXPECT_TRUE(anchored.IsAnchored());
    EXPECT_EQ(anchored.m_nParentPoint, 7);
    EXPECT_EQ(anchored.m_nChildPoint, 2);
    EXPECT_EQ(anchored.m_nDX, 0);
    TTF::CGlyf out;
    Reencode(font, font.m_glyf, out);
    ASSERT_EQ(out.m_aComponents.size(), 2u);
    EXPECT_FALSE(out.m_aComponents[0].IsAnchored());
    EXPECT_EQ(out.m_aComponents[0].m_nDX, 10);
    EXPECT_TRUE(out.m_aComponents[1].IsAnchored());
    EXPECT_EQ(out.m_aComponents[1].m_nParentPoint, 7);
    EXPECT_EQ(out.m_aComponents[1].m_nChildPoint, 2);
    EXPECT_EQ(out.m_aComponents[1].m_nFlags & 0x0003, 0x0001);
}

TEST(TrueTypeGlyf, EmptyGlyphsWriteNothing) {
    TTF::CTTF font;
    TTF::CGlyf g;
    g.SetSize(8);
    g.m_nPosition = 4;
    g.m_nNumberOfContours = -1; // composite without components
    EXPECT_TRUE(g.Serialize(font));
    EXPECT_EQ(g.m_nPosition, 4u);
    EXPECT_EQ(g.m_nSize, 8u);
    // Appending inside the table keeps its size.
    g.m_nNumberOfContours = 1;
    g.m_aEndPoints = {0};
    g.m_aFlags = {1};
    g.m_aX = {1};
    g.m_aY = {1};
    g.m_nPosition = 0;
    g.SetSize(64);
    EXPECT_TRUE(g.Serialize(font));
    EXPECT_EQ(g.m_nSize, 64u);
    EXPECT_EQ(g.m_nPosition, 20u);
}

} // namespace
